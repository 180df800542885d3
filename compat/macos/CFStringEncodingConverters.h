#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CFStringCompat.h"

// Conversions between the system's numbered encodings and UTF-16, through ICU converters.

// Decodes every byte or nothing: false when a sequence is invalid or the encoding is unknown.
bool DecodeToUTF16(CFStringEncoding encoding, const uint8_t* bytes, size_t count, std::u16string& out);

struct EncodedText {
    std::string bytes;
    std::vector<int32_t> sources;  // for each byte, the index of the unit it came from
    size_t consumed = 0;           // units converted
    bool known = false;            // false: the encoding is unknown and nothing was converted
};

// Encodes UTF-16 units. Loss byte 0 stops before the first character the encoding cannot hold;
// any other loss byte stands in for each such character.
EncodedText EncodeFromUTF16(CFStringEncoding encoding, const char16_t* units, size_t count, uint8_t lossByte);
