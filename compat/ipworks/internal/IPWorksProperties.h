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

// Reads a value handed to a Set call in its property's form.
PropertyValue ReadSetValue(ValueForm form, const void* value, int length);

// Hands a held value back in the form a Get call returns; `value` must outlive the returned pointer.
void* ReturnGetValue(const PropertyValue& value, int* length, int64_t* value64);

// The indexed properties that read a list of names with values (answer headers, entry attributes):
// the name or the value at `index`; false for an index outside the list.
using NamedValues = std::vector<std::pair<std::string, std::string>>;
bool ReadNamedValue(const NamedValues& list, int index, bool name, std::string& out);

// The property values a component keeps, by number, with typed reads and number writes.
class StoredProperties {
protected:
    explicit StoredProperties(Kind kind) : kind_(kind) {}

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
};

}  // namespace ipworks
