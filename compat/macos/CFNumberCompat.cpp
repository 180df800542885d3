// Implements number objects for double values only; other types are refused.

#include "CFNumberCompat.h"

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* valuePtr)
{
    if (type != kCFNumberDoubleType || valuePtr == nullptr)
        return nullptr;
    auto* number = new CFNumberObject;
    number->value = *static_cast<const double*>(valuePtr);
    return number;
}

bool CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr)
{
    if (number == nullptr || type != kCFNumberDoubleType || valuePtr == nullptr)
        return false;
    *static_cast<double*>(valuePtr) = number->value;
    return true;
}
