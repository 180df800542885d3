#pragma once

#include "CFStringCompat.h"
#include "FileRefCompat.h"

// Platform strings to and from zero-terminated byte strings.

// The bytes up to the first zero byte, decoded whole (null when they are invalid in the encoding).
CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* cString, CFStringEncoding encoding);
// The whole string in the encoding followed by a terminator (two zero bytes for UTF-16), in at most
// bufferSize bytes; false, and nothing promised about the buffer, when it does not fit or a
// character cannot be encoded.
Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);
