// Helpers that the built-in encodings share with each other; code outside the text layer
// converts through GEncoding and GString instead.

#pragma once

#include <cstdint>

class GBuffer;
class GUnicodeEncoding;

// Helpers shared by the built-in encodings.

// The installed Unicode encoding, or an internal one while none is installed, so that
// conversions made before start-up or after shut-down still work (without glyph names).
const GUnicodeEncoding& GUnicodePivot();

// Whether an output of `count` items of `bytesEach` bytes fits a GBuffer.
constexpr bool GOutputFits(int count, int bytesEach)
{
    return count <= (0x7FFFFFFF - 2) / bytesEach;
}

// The whole UTF-16 units of a buffer, 2-byte aligned (copied into `scratch` when the bytes are not).
const uint16_t* GUnitsOf(const GBuffer& utf16, GBuffer& scratch);
