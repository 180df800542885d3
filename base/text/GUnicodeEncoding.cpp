// Implements the Unicode encoding, which is the pivot of every conversion: encoding into the
// fixed single-byte targets, glyph names and compatibility equivalents, and normalisation.

#include "GUnicodeEncoding.h"

#include "base/core/GBuffer.h"
#include "GEncodingInternals.h"
#include "GGlyphMaps.h"
#include "GPlatformEncoding.h"
#include "GString.h"
#include "base/core/GTable.h"

namespace {

GEncodingSlot<GUnicodeEncoding> gInstance;

// One output byte per unit through `byteOf` (0 = none, written as the substitute character).
// A trailing odd byte is not a unit: the conversion stops before it.
template <class ByteOf>
int EncodeSingleBytes(const GBuffer& in, GBuffer& out, ByteOf byteOf)
{
    if (&in == &out) {
        const GBuffer copy(in);
        return EncodeSingleBytes(copy, out, byteOf);
    }
    out.SetLength(0);
    const int units = in.GetLength() / 2;
    int result = kConversionOK;
    if (units > 0) {
        GBuffer scratch;
        const uint16_t* from = GUnitsOf(in, scratch);
        out.Reserve(units);
        auto* to = reinterpret_cast<uint8_t*>(out.GetData());
        for (int i = 0; i < units; ++i) {
            const uint8_t byte = byteOf(from[i]);
            to[i] = byte != 0 ? byte : uint8_t(GEncoding::GetSubstituteChar());
            if (byte == 0)
                result = kConversionSubstituted;
        }
        out.SetLength(units);
    }
    return in.GetLength() % 2 == 0 ? result : kConversionFailed;
}

int EncodeToTarget(const GBuffer& in, GBuffer& out, GByteTarget target)
{
    return EncodeSingleBytes(in, out, [target](uint16_t unit) { return GByteOfUnit(target, unit); });
}

// The unit of a one- or two-byte cell; false for any other cell.
bool UnitOfCell(const GCharCode& code, uint16_t& unit)
{
    if (code.GetLength() < 1 || code.GetLength() > 2)
        return false;
    unit = uint16_t(code.GetValue());
    return true;
}

}  // namespace

const GUnicodeEncoding& GUnicodePivot()
{
    if (const GUnicodeEncoding* installed = gInstance.Get())
        return *installed;
    // Never released, so it outlives every holder.
    static const GUnicodeEncoding* const standby = [] {
        auto* encoding = new GUnicodeEncoding;
        encoding->AddRef();
        return encoding;
    }();
    return *standby;
}

void GCodeOfGlyphName(const GBuffer& name, GCharCode& code, const GGlyphConversion& convert)
{
    const GUnicodeEncoding& unicode = GUnicodePivot();
    GCharCode unit;
    unicode.GetCode(name, unit);
    GBuffer utf16;
    GBuffer bytes;
    unit.ToUTF16(utf16);
    if (unit.GetLength() == 2 && convert(unicode, utf16, bytes) == kConversionOK)
        code.SetBytes(bytes);
    else
        code.Clear();
}

const uint16_t* GUnitsOf(const GBuffer& utf16, GBuffer& scratch)
{
    const char* bytes = utf16.GetBytes();
    if (reinterpret_cast<uintptr_t>(bytes) % alignof(uint16_t) != 0) {
        scratch.Assign(bytes, utf16.GetLength());
        bytes = scratch.GetBytes();
    }
    return reinterpret_cast<const uint16_t*>(bytes);
}

GUnicodeEncoding* GUnicodeEncoding::GetInstance()
{
    return gInstance.Get();
}

void GUnicodeEncoding::SetInstance(GUnicodeEncoding* encoding)
{
    gInstance.Set(encoding);
}

int GUnicodeEncoding::ConvertFrom(const GBuffer& in, const GEncoding* from, GBuffer& out) const
{
    if (from == nullptr) {
        out.SetLength(0);
        return kConversionFailed;
    }
    return from->ToUnicode(in, this, out);
}

int GUnicodeEncoding::ToUnicode(const GBuffer& in, const GEncoding*, GBuffer& out) const
{
    if (&in != &out)
        out.Assign(in.GetBytes(), in.GetLength());
    return kConversionOK;
}

int GUnicodeEncoding::ToMacRoman(const GBuffer& in, const GEncoding*, GBuffer& out) const
{
    return EncodeToTarget(in, out, GByteTarget::MacRoman);
}

int GUnicodeEncoding::ToASCII(const GBuffer& in, const GEncoding*, GBuffer& out) const
{
    return EncodeSingleBytes(in, out, [](uint16_t unit) { return uint8_t(unit >= 7 && unit <= 127 ? unit : 0); });
}

int GUnicodeEncoding::ToWinAnsi(const GBuffer& in, const GEncoding*, GBuffer& out) const
{
    return EncodeToTarget(in, out, GByteTarget::WinAnsi);
}

int GUnicodeEncoding::ToEncoding(const GBuffer& in, const GCustomEncoding* target, GBuffer& out) const
{
    if (target == nullptr) {
        out.SetLength(0);
        return kConversionFailed;
    }
    return target->FromUnicode(in, out);
}

int GUnicodeEncoding::ToPDFDoc(const GBuffer& in, const GEncoding*, GBuffer& out) const
{
    return EncodeToTarget(in, out, GByteTarget::PDFDoc);
}

bool GUnicodeEncoding::GetGlyphName(const GCharCode& code, GBuffer& name) const
{
    uint16_t unit;
    if (UnitOfCell(code, unit) && GFindGlyphName(unit, name))
        return true;
    name.SetLength(0);
    return false;
}

void GUnicodeEncoding::GetCode(const GBuffer& name, GCharCode& code) const
{
    uint16_t unit;
    if (GFindGlyphCode(name, unit))
        code.SetUnit(unit);
    else
        code.Clear();
}

const GBuffer& GUnicodeEncoding::GetName() const
{
    static const GBuffer name("UnicodeEncoding");
    return name;
}

void GUnicodeEncoding::Normalize(GString& text) const
{
    NormalizeUnicode(text.GetBuffer());
}

int GUnicodeEncoding::GetCStringLength(const void* s) const
{
    if (s == nullptr)
        return 0;
    const auto* bytes = static_cast<const uint8_t*>(s);
    int n = 0;
    while (bytes[n] != 0 || bytes[n + 1] != 0)
        n += 2;
    return n;
}

void GUnicodeEncoding::GetGlyphNames(const GCharCode& code, GTable<GBuffer>& names) const
{
    names.Clear();
    uint16_t unit;
    if (UnitOfCell(code, unit))
        GAppendGlyphNames(unit, names);
}

bool GUnicodeEncoding::GetCompatibilityChar(const GCharCode& code, GCharCode& result) const
{
    uint16_t unit;
    uint16_t equivalent;
    if (!UnitOfCell(code, unit) || !GFindCompatibilityChar(unit, equivalent))
        return false;
    result.SetUnit(equivalent);
    return true;
}

void GUnicodeEncoding::NormalizeUnicode(GBuffer& utf16) const
{
    if (utf16.IsEmpty())
        return;
    if (const GPlatformEncoding* system = GPlatformEncoding::GetSystemEncoding())
        system->NormalizeUnicode(utf16);
}
