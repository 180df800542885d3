#pragma once

#include "CFStringCompat.h"

// Reading a platform string's UTF-16 characters, and constant strings.

// The string's own characters when it exposes them (null otherwise, e.g. for an empty string).
const UniChar* CFStringGetCharactersPtr(CFStringRef string);
// Copies the characters of `range` (clamped to the string) into buffer.
void CFStringGetCharacters(CFStringRef string, CFRange range, UniChar* buffer);

// A string that lives until the process ends; releasing it does nothing.
CFStringRef CFStringMakeConstantString(const char* utf8);
#define CFSTR(text)                                                                                                    \
    ([]() -> CFStringRef {                                                                                             \
        static const CFStringRef constantString = CFStringMakeConstantString(text);                                    \
        return constantString;                                                                                         \
    }())
