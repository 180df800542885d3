// Implements the table-driven single-byte encoding and fills the five built-in tables.
// Decoding takes a fast path when every code maps to exactly one UTF-16 unit.

#include "GSimpleEncoding.h"

#include <cstring>

#include "GEncodingInternals.h"
#include "GGlyphTables.h"
#include "GUnicodeEncoding.h"

namespace {

constexpr uint16_t kSubstituteUnit = uint16_t(GEncoding::GetSubstituteChar());

bool IsCode(int code)
{
    return code >= 0 && code < 256;
}

// A glyph name of the built-in tables, without copying its text.
GBuffer BuiltInName(const char* name)
{
    GBuffer buffer;
    buffer.SetBorrowed(name);
    return buffer;
}

// The glyph list's value of a name, as the Unicode encoding gives it (a two-byte cell or empty).
GCharCode ValueOfGlyph(const char* name)
{
    GCharCode value;
    GUnicodePivot().GetCode(BuiltInName(name), value);
    return value;
}

void DefineValues(GSimpleEncoding& encoding, const uint16_t (&values)[256])
{
    for (int code = 0; code < 256; ++code) {
        if (values[code] != 0)
            encoding.DefineUnicode(code, values[code]);
    }
}

}  // namespace

// ---- GSimpleEncoding ----

GSimpleEncoding::GSimpleEncoding(const GBuffer& name) : name_(name)
{
    for (int code = 0; code < 256; ++code) {
        unitOf_[code] = kSubstituteUnit;
        codeOfLowUnit_[code] = kNoCode;
    }
}

const GBuffer& GSimpleEncoding::GetName() const
{
    return name_;
}

void GSimpleEncoding::DefineCode(int code, const GBuffer& glyphName, const GCharCode& unicode)
{
    if (!IsCode(code))
        return;
    if (!glyphName.IsEmpty()) {
        glyphNames_[code] = glyphName;
        defined_[code] = true;
        if (codeOfName_.Find(glyphName) == nullptr)
            codeOfName_.Set(glyphName, uint8_t(code));
    }
    if (!unicode.IsEmpty())
        DefineValue(code, unicode);
}

void GSimpleEncoding::DefineCode(int code, const GBuffer& glyphName, int unicodeValue)
{
    GCharCode unicode;
    unicode.SetUnit(unicodeValue);
    DefineCode(code, glyphName, unicode);
}

void GSimpleEncoding::DefineGlyphName(int code, const GBuffer& glyphName)
{
    DefineCode(code, glyphName, GCharCode());
}

void GSimpleEncoding::DefineUnicode(int code, const GCharCode& unicode)
{
    DefineCode(code, GBuffer(), unicode);
}

void GSimpleEncoding::DefineUnicode(int code, int unicodeValue)
{
    DefineCode(code, GBuffer(), unicodeValue);
}

bool GSimpleEncoding::IsCodeUsed(int code) const
{
    return IsCode(code) && (defined_[code] || !values_[code].IsEmpty());
}

// Only a one-unit value can ever be asked for by FromUnicode, so only those enter the maps.
void GSimpleEncoding::DefineValue(int code, const GCharCode& unicode)
{
    unicode.ToUTF16(values_[code]);
    isOneUnit_[code] = unicode.GetLength() == 2;
    if (!isOneUnit_[code]) {
        unitOf_[code] = kSubstituteUnit;
        allOneUnit_ = false;
        return;
    }
    const uint16_t unit = uint16_t(unicode.GetValue());
    unitOf_[code] = unit;
    if (unit < 256) {
        if (codeOfLowUnit_[unit] == kNoCode)
            codeOfLowUnit_[unit] = int16_t(code);
    } else if (codeOfUnit_.Find(unit) == nullptr) {
        codeOfUnit_.Set(unit, uint8_t(code));
    }
}

int GSimpleEncoding::CodeOfUnit(uint16_t unit) const
{
    if (unit < 256)
        return codeOfLowUnit_[unit];
    const uint8_t* code = codeOfUnit_.Find(unit);
    return code == nullptr ? kNoCode : *code;
}

int GSimpleEncoding::ToUnicode(const GBuffer& in, const GEncoding* target, GBuffer& out) const
{
    if (&in == &out) {
        const GBuffer copy(in);
        return ToUnicode(copy, target, out);
    }
    out.SetLength(0);
    const int n = in.GetLength();
    if (n == 0)
        return kConversionOK;
    const auto* bytes = reinterpret_cast<const uint8_t*>(in.GetBytes());
    if (!allOneUnit_)
        return DecodeSlowly(bytes, n, out);

    out.SetLength(2 * n);
    char* to = out.GetData();
    bool substituted = false;
    for (int i = 0; i < n; ++i) {
        const uint8_t b = bytes[i];
        substituted |= !isOneUnit_[b];
        std::memcpy(to + 2 * i, &unitOf_[b], 2);
    }
    return substituted ? kConversionSubstituted : kConversionOK;
}

// For tables holding a value of other than one unit (none of the built-in ones).
int GSimpleEncoding::DecodeSlowly(const uint8_t* bytes, int n, GBuffer& out) const
{
    out.Reserve(2 * n);
    int result = kConversionOK;
    for (int i = 0; i < n; ++i) {
        const GBuffer& value = values_[bytes[i]];
        if (!value.IsEmpty()) {
            out.Append(value);
        } else {
            out.AppendUTF16(kSubstituteUnit);
            result = kConversionSubstituted;
        }
    }
    return result;
}

int GSimpleEncoding::FromUnicode(const GBuffer& utf16, GBuffer& out) const
{
    if (&utf16 == &out) {
        const GBuffer copy(utf16);
        return FromUnicode(copy, out);
    }
    out.SetLength(0);
    const int units = utf16.GetLength() / 2;  // an odd last byte is no unit
    if (units == 0)
        return kConversionOK;
    GBuffer scratch;
    const uint16_t* from = GUnitsOf(utf16, scratch);
    out.SetLength(units);
    char* to = out.GetData();
    int result = kConversionOK;
    for (int i = 0; i < units; ++i) {
        const int code = CodeOfUnit(from[i]);
        if (code == kNoCode) {
            to[i] = char(GetSubstituteChar());
            result = kConversionSubstituted;
        } else {
            to[i] = char(code);
        }
    }
    return result;
}

bool GSimpleEncoding::GetGlyphName(const GCharCode& code, GBuffer& name) const
{
    name.SetLength(0);
    if (code.GetLength() != 1)
        return false;
    const uint8_t b = code.GetBytes()[0];
    if (!defined_[b])
        return false;
    name = glyphNames_[b];
    return true;
}

void GSimpleEncoding::GetCode(const GBuffer& name, GCharCode& code) const
{
    const uint8_t* found = codeOfName_.Find(name);
    if (found == nullptr)
        code.Clear();
    else
        code.SetByte(*found);
}

// ---- the five built-in tables ----

namespace {

GEncodingSlot<GStandardEncoding> gStandardSlot;
GEncodingSlot<GMacRomanEncoding> gMacRomanSlot;
GEncodingSlot<GMacExpertEncoding> gMacExpertSlot;
GEncodingSlot<GPDFDocEncoding> gPDFDocSlot;
GEncodingSlot<GWinAnsiEncoding> gWinAnsiSlot;

}  // namespace

GStandardEncoding::GStandardEncoding() : GSimpleEncoding(GBuffer("StandardEncoding"))
{
    for (const GLatinRow& row : kLatinTable) {
        if (row.standard != 0)
            DefineCode(row.standard, BuiltInName(row.name), ValueOfGlyph(row.name));
    }
}

GStandardEncoding* GStandardEncoding::GetInstance()
{
    return gStandardSlot.Get();
}

void GStandardEncoding::SetInstance(GStandardEncoding* encoding)
{
    gStandardSlot.Set(encoding);
}

GMacRomanEncoding::GMacRomanEncoding() : GSimpleEncoding(GBuffer("MacRomanEncoding"))
{
    for (const GLatinRow& row : kLatinTable) {
        if (row.macRoman != 0)
            DefineGlyphName(row.macRoman, BuiltInName(row.name));
    }
    DefineValues(*this, kMacRomanValues);
}

GMacRomanEncoding* GMacRomanEncoding::GetInstance()
{
    return gMacRomanSlot.Get();
}

void GMacRomanEncoding::SetInstance(GMacRomanEncoding* encoding)
{
    gMacRomanSlot.Set(encoding);
}

GMacExpertEncoding::GMacExpertEncoding() : GSimpleEncoding(GBuffer("MacExpertEncoding"))
{
    for (const GExpertRow& row : kExpertTable)
        DefineCode(row.code, BuiltInName(row.name), ValueOfGlyph(row.name));
}

GMacExpertEncoding* GMacExpertEncoding::GetInstance()
{
    return gMacExpertSlot.Get();
}

void GMacExpertEncoding::SetInstance(GMacExpertEncoding* encoding)
{
    gMacExpertSlot.Set(encoding);
}

GPDFDocEncoding::GPDFDocEncoding() : GSimpleEncoding(GBuffer("PDFDocEncoding"))
{
    // The footnote rows carry no PDFDoc codes.
    for (int i = 0; i < kLatinCharacterCount; ++i)
        DefineGlyphName(kLatinTable[i].pdfDoc, BuiltInName(kLatinTable[i].name));
    DefineValues(*this, kPDFDocValues);
}

GPDFDocEncoding* GPDFDocEncoding::GetInstance()
{
    return gPDFDocSlot.Get();
}

void GPDFDocEncoding::SetInstance(GPDFDocEncoding* encoding)
{
    gPDFDocSlot.Set(encoding);
}

GWinAnsiEncoding::GWinAnsiEncoding() : GSimpleEncoding(GBuffer("WinAnsiEncoding"))
{
    constexpr int kBullet = 149;
    // First, so that "bullet" and U+2022 keep code 149 although more codes show a bullet.
    DefineCode(kBullet, BuiltInName("bullet"), 0x2022);
    for (const GLatinRow& row : kLatinTable) {
        if (row.winAnsi != 0)
            DefineGlyphName(row.winAnsi, BuiltInName(row.name));
    }
    for (int code = 33; code < 256; ++code) {
        if (!IsCodeUsed(code))
            DefineGlyphName(code, BuiltInName("bullet"));
    }
    DefineValues(*this, kWinAnsiValues);
}

GWinAnsiEncoding* GWinAnsiEncoding::GetInstance()
{
    return gWinAnsiSlot.Get();
}

void GWinAnsiEncoding::SetInstance(GWinAnsiEncoding* encoding)
{
    gWinAnsiSlot.Set(encoding);
}
