#pragma once

#include <vector>

#include "CFBaseCompat.h"

// Arrays of platform objects, and the type identities that tell objects apart.

typedef unsigned long CFTypeID;

struct CFArrayObject : CFObject {
    std::vector<CFTypeRef> values;  // one reference each
    ~CFArrayObject() override;
};
typedef const CFArrayObject* CFArrayRef;

// The array holds a reference to each value (null values are not allowed).
CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const CFTypeRef* values, CFIndex count);
CFIndex CFArrayGetCount(CFArrayRef array);
CFTypeRef CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index);  // null outside 0..count-1

CFTypeID CFGetTypeID(CFTypeRef object);  // 0 for null and for kinds not listed here
CFTypeID CFStringGetTypeID();
CFTypeID CFArrayGetTypeID();
