#pragma once

#include <cstdint>
#include <string>

#include "CFBaseCompat.h"

// Platform strings: UTF-16 text converted to and from the system's numbered encodings.

typedef uint32_t CFStringEncoding;
enum : CFStringEncoding {
    kCFStringEncodingMacRoman = 0,
    kCFStringEncodingMacJapanese = 1,
    kCFStringEncodingUnicode = 0x0100,  // UTF-16 in host byte order, no byte-order mark
    kCFStringEncodingUTF8 = 0x08000100,
};

typedef int32_t CFStringNormalizationForm;
enum : CFStringNormalizationForm {
    kCFStringNormalizationFormD = 0,
    kCFStringNormalizationFormKD = 1,
    kCFStringNormalizationFormC = 2,
    kCFStringNormalizationFormKC = 3,
};

// A string's UTF-16 units, its own or borrowed from the creator (see the NoCopy call).
struct CFStringObject : CFObject {
    std::u16string storage;
    const char16_t* units = nullptr;
    CFIndex length = 0;

    void Own(std::u16string text);
};
typedef const CFStringObject* CFStringRef;
typedef CFStringObject* CFMutableStringRef;

// Decodes all of the bytes or nothing: null when any byte sequence is invalid in the encoding or the
// encoding is unknown. An external representation (byte-order marks) is not supported: null.
CFStringRef CFStringCreateWithBytes(CFAllocatorRef allocator, const uint8_t* bytes, CFIndex count,
                                    CFStringEncoding encoding, bool isExternalRepresentation);
// With kCFAllocatorNull as deallocator the string points at the caller's units, which must outlive
// it; any other deallocator makes the string take a copy (the caller's buffer is never freed).
CFStringRef CFStringCreateWithCharactersNoCopy(CFAllocatorRef allocator, const UniChar* units, CFIndex count,
                                               CFAllocatorRef deallocator);
CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef allocator, CFIndex maxLength, CFStringRef string);
void CFStringNormalize(CFMutableStringRef string, CFStringNormalizationForm form);
CFIndex CFStringGetLength(CFStringRef string);

// Encodes the units of `range` (clamped to the string) into `encoding`. Returns the number of units
// converted and sets *usedBufferLength to the bytes produced; a null buffer only measures. With loss
// byte 0 it stops before the first character the encoding cannot hold; otherwise each such character
// becomes the loss byte. It never writes more than maxBufferLength bytes, nor part of a character.
// An unknown encoding, or an external representation, converts nothing.
CFIndex CFStringGetBytes(CFStringRef string, CFRange range, CFStringEncoding encoding, uint8_t lossByte,
                         bool isExternalRepresentation, uint8_t* buffer, CFIndex maxBufferLength,
                         CFIndex* usedBufferLength);

// The system's encoding: Mac Roman, the platform answer this system keeps.
CFStringEncoding CFStringGetSystemEncoding();
// Test seam of the stand-in: changes the answer above.
void CFStringCompatSetSystemEncoding(CFStringEncoding encoding);
