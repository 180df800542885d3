#pragma once

#include "CFBaseCompat.h"

// Platform number objects, as far as the usage-analytics client is handed them (double values).

typedef int32_t CFNumberType;
enum : CFNumberType {
    kCFNumberDoubleType = 13,
};

struct CFNumberObject : CFObject {
    double value = 0.0;
};
typedef const CFNumberObject* CFNumberRef;

// Null for a type other than kCFNumberDoubleType or a null value pointer.
CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType type, const void* valuePtr);
// False (and nothing written) for a null number or a type other than kCFNumberDoubleType.
bool CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr);
