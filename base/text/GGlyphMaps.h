// Declares the glyph-name lookups and the reverse byte tables of the fixed single-byte targets.

#pragma once

#include <cstdint>

class GBuffer;
template <class T>
class GTable;

// The process-wide glyph-name knowledge behind the Unicode encoding: names to codes and back,
// compatibility equivalents, and the reverse byte tables of the fixed single-byte targets.
// The maps exist between GBuildGlyphMaps and GFreeGlyphMaps (GUnicodeEncoding.h); outside that
// time lookups find nothing. The reverse tables are always available.

bool GFindGlyphCode(const GBuffer& name, uint16_t& code);
// Appends every name of a code, preferred first.
void GAppendGlyphNames(uint16_t code, GTable<GBuffer>& names);
// The preferred name; false (name untouched) when the code has none.
bool GFindGlyphName(uint16_t code, GBuffer& name);
bool GFindCompatibilityChar(uint16_t code, uint16_t& equivalent);

enum class GByteTarget { MacRoman, WinAnsi, PDFDoc };
// The byte of a UTF-16 unit in a fixed single-byte target; 0 when it has none.
uint8_t GByteOfUnit(GByteTarget target, uint16_t unit);
