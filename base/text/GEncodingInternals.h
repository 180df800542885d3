// Helpers that the built-in encodings share with each other; code outside the text layer
// converts through GEncoding and GString instead.

#pragma once

#include <cstdint>
#include <functional>

class GBuffer;
class GCharCode;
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

// The code of a glyph name in an encoding: the name's Unicode character as `convert` turns it from
// UTF-16 (with the pivot) into the encoding's bytes; empty where the name is unknown or the
// conversion is not exact.
using GGlyphConversion = std::function<int(const GUnicodeEncoding& pivot, const GBuffer& utf16, GBuffer& bytes)>;
void GCodeOfGlyphName(const GBuffer& name, GCharCode& code, const GGlyphConversion& convert);

// The whole UTF-16 units of a buffer, 2-byte aligned (copied into `scratch` when the bytes are not).
const uint16_t* GUnitsOf(const GBuffer& utf16, GBuffer& scratch);
