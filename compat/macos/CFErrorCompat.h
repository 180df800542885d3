#pragma once

#include <utility>
#include <vector>

#include "CFStringCompat.h"

// Platform error objects: a domain, a code and user information (which may hold the underlying error).

typedef CFStringRef CFErrorDomain;
extern const CFErrorDomain kCFErrorDomainPOSIX;
extern const CFErrorDomain kCFErrorDomainOSStatus;
extern const CFErrorDomain kCFErrorDomainMach;
extern const CFErrorDomain kCFErrorDomainCocoa;
extern const CFStringRef kCFErrorUnderlyingErrorKey;

// A table of string keys to objects; it holds a reference to each value.
struct CFDictionaryObject : CFObject {
    ~CFDictionaryObject() override;
    std::vector<std::pair<std::u16string, CFTypeRef>> entries;
};
typedef const CFDictionaryObject* CFDictionaryRef;

struct CFErrorObject : CFObject {
    ~CFErrorObject() override;
    CFErrorDomain domain = nullptr;
    CFIndex code = 0;
    CFDictionaryRef userInfo = nullptr;  // owned reference; never null
};
typedef const CFErrorObject* CFErrorRef;

// Keys are strings (compared by their characters); the callbacks are not used.
CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator, const void** keys, const void** values, CFIndex count,
                                   const void* keyCallBacks, const void* valueCallBacks);
const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key);

// userInfo may be null; the error keeps its own reference to it.
CFErrorRef CFErrorCreate(CFAllocatorRef allocator, CFErrorDomain domain, CFIndex code, CFDictionaryRef userInfo);
CFErrorDomain CFErrorGetDomain(CFErrorRef error);
CFIndex CFErrorGetCode(CFErrorRef error);
CFDictionaryRef CFErrorCopyUserInfo(CFErrorRef error);  // the caller releases it

// Equality of two strings by their characters; other objects by identity.
bool CFEqual(CFTypeRef first, CFTypeRef second);
CFTypeRef CFRetain(CFTypeRef object);

// A string that lives until the process ends, made from its characters alone (safe in static
// initialisers of other files).
CFStringRef CFCompatMakeConstantUnits(const char16_t* text);
