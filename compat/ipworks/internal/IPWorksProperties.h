// The form each component property's value takes, shared by the real components and the fake.
#pragma once

#include "compat/ipworks/IPWorksComponent.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ipworks {

enum class ValueForm { Integer, Int64, Text, Bytes, Unknown };

// The form of one property of one kind; Unknown for a number the kind does not have.
ValueForm FormOfProperty(Kind kind, int property);

// A property value held as bytes (texts and bytes) or as a number (integers and 64-bit values).
struct PropertyValue {
    ValueForm form = ValueForm::Unknown;
    std::string bytes;
    int64_t number = 0;
};

// Reads a value handed to a Set call in its property's form. A text given with its length is
// taken whole, NUL bytes included, so that the component can refuse one it cannot send whole.
PropertyValue ReadSetValue(ValueForm form, const void* value, int length);

// The text parameter at `index` of a method call: its bytes when given with a length, else up to
// its NUL; empty when it is missing.
std::string TextParameter(int index, int count, void* params[], int lengths[]);

// Hands a held value back in the form a Get call returns; `value` must outlive the returned pointer.
void* ReturnGetValue(const PropertyValue& value, int* length, int64_t* value64);

// A list of names with values (answer headers, entry attributes).
using NamedValues = std::vector<std::pair<std::string, std::string>>;

// The numbers of the three properties that read a list of named values: its count, and the name
// and the value at an index.
struct NamedValueProperties {
    int count;
    int name;
    int value;
};

// A component that keeps its property values by number, with typed reads and number writes. Some
// properties it reads from its state instead; its Get call serves both kinds. Its Set call checks
// every value the same way before the component takes it.
class StoredPropertiesComponent : public Component {
public:
    // An unknown or read-only property fails, and so does any while a method runs; otherwise the
    // value goes to SetProperty in its property's form.
    int Set(int property, int index, const void* value, int length) final;
    // An unknown number fails; a property the state answers for comes from there, any other from
    // the kept values; in the property's form either way.
    void* Get(int property, int index, int* length, int64_t* value64) final;

protected:
    // `busyCode`: the kind's result for a call that comes while a method runs.
    StoredPropertiesComponent(Kind kind, IPWorksEventSink sink, void* context, int busyCode = IPWORKS_ERR_BUSY)
        : Component(sink, context), kind_(kind), busyCode_(busyCode)
    {
    }

    // Whether only the component writes the property.
    virtual bool IsReadOnly(int property) const = 0;
    // Takes a value that passed a Set call's checks; by default it is kept.
    virtual int SetProperty(int property, int index, const PropertyValue& value);

    // Fills `out` with a property the component reads from its state; false for a kept one.
    virtual bool ReadStateProperty(int property, int index, PropertyValue& out) = 0;
    // Fills `out` with the list's count, or the name or value at `index` (an index outside the list
    // fails); false for a property that is not one of `numbers`.
    bool ReadNamedValues(const NamedValues& list, const NamedValueProperties& numbers, int property, int index,
                         PropertyValue& out);

    void SetNumber(int property, int64_t number)
    {
        PropertyValue value;
        value.form = FormOfProperty(kind_, property);
        value.number = number;
        properties_[property] = value;
    }
    std::string Text(int property) { return properties_[property].bytes; }
    int64_t Number(int property) { return properties_[property].number; }

    std::map<int, PropertyValue> properties_;

private:
    Kind kind_;
    int busyCode_;
    PropertyValue returned_;  // what the last Get call's pointer points into
};

}  // namespace ipworks
