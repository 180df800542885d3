#pragma once

#include <cstdint>

#include "CFStringCompat.h"

// Kind names of document types. This platform has no registry of kinds: every question is answered
// with "no application knows it" and no string, so records made on demand carry no kind name.

typedef uint32_t OSType;
typedef int32_t OSStatus;

enum : OSType { kLSUnknownType = 0, kLSUnknownCreator = 0 };
enum : OSStatus { kLSApplicationNotFoundErr = -10814 };

OSStatus LSCopyKindStringForTypeInfo(OSType inType, OSType inCreator, CFStringRef inExtension,
                                     CFStringRef* outKindString);
