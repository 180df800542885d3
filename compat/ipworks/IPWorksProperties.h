// The form each component property's value takes, shared by the real components and the fake.
#pragma once

#include "IPWorksComponent.h"

#include <cstdint>
#include <string>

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

}  // namespace ipworks
