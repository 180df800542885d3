// Declares the conversion of platform strings into the library's text and the one language
// question the library asks the platform's preferences.

#pragma once

#include "compat/macos/CFStringCompat.h"
#include "base/text/GString.h"

// Platform strings and preferences turned into the library's text and answers.

// Null gives the null text; other strings become their UTF-16 text in the Unicode encoding.
GString GStringFromCFString(CFStringRef string);

// Whether the user's most preferred language is known and is not Japanese.
bool GFirstLanguageIsNotJapanese();
