// Implements arrays of platform objects, each holding one reference per value, and the type
// identities of strings and arrays.

#include "CFArrayCompat.h"

#include "CFStringCompat.h"

namespace {

enum : CFTypeID { kUnknownTypeID = 0, kStringTypeID = 7, kArrayTypeID = 19 };

}  // namespace

CFArrayObject::~CFArrayObject()
{
    for (CFTypeRef value : values)
        CFRelease(value);
}

CFArrayRef CFArrayCreate(CFAllocatorRef, const CFTypeRef* values, CFIndex count)
{
    if (count < 0 || (values == nullptr && count != 0))
        return nullptr;
    for (CFIndex i = 0; i < count; ++i) {
        if (values[i] == nullptr)
            return nullptr;
    }
    auto* array = new CFArrayObject;
    for (CFIndex i = 0; i < count; ++i) {
        values[i]->retainCount.fetch_add(1, std::memory_order_relaxed);
        array->values.push_back(values[i]);
    }
    return array;
}

CFIndex CFArrayGetCount(CFArrayRef array)
{
    return array != nullptr ? CFIndex(array->values.size()) : 0;
}

CFTypeRef CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index)
{
    if (array == nullptr || index < 0 || index >= CFArrayGetCount(array))
        return nullptr;
    return array->values[size_t(index)];
}

CFTypeID CFGetTypeID(CFTypeRef object)
{
    if (dynamic_cast<const CFStringObject*>(object) != nullptr)
        return kStringTypeID;
    if (dynamic_cast<const CFArrayObject*>(object) != nullptr)
        return kArrayTypeID;
    return kUnknownTypeID;
}

CFTypeID CFStringGetTypeID()
{
    return kStringTypeID;
}

CFTypeID CFArrayGetTypeID()
{
    return kArrayTypeID;
}
