#pragma once

#include "CFArrayCompat.h"
#include "CFStringCompat.h"

// The user's application preferences, for the keys the library reads.

extern const CFStringRef kCFPreferencesCurrentApplication;

// A new reference to the value of `key`, or null when there is none. "AppleLanguages" is the
// user's preferred languages, most preferred first, as language tags ("ja-JP", "fr"), taken from
// the locale settings of the environment (see the source).
CFTypeRef CFPreferencesCopyAppValue(CFStringRef key, CFStringRef applicationID);
