#pragma once

#include <cstdint>

#include "CFStringCompat.h"

// Launch Services' kind names of documents. No application database exists here, so every
// question is answered with "no kind name".

typedef int32_t OSStatus;
typedef uint32_t OSType;

enum : OSType { kLSUnknownType = 0, kLSUnknownCreator = 0 };
enum : OSStatus { kLSApplicationNotFoundErr = -10814 };

// kLSApplicationNotFoundErr, and *outKindString null, for every type, creator and extension.
OSStatus LSCopyKindStringForTypeInfo(OSType inType, OSType inCreator, CFStringRef inExtension,
                                     CFStringRef* outKindString);
