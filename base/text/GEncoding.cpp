// Implements the conversions every encoding shares: two steps through UTF-16 into the fixed
// targets, and the custom encodings' fallback through glyph names for characters that have no
// Unicode value.

#include "GEncoding.h"

#include <cstring>

#include "base/core/GBuffer.h"
#include "GEncodingInternals.h"
#include "GUnicodeEncoding.h"

namespace {

// The Unicode encoding's slot that finishes a two-step conversion into a fixed target.
template <class Target>
using UnicodeStep = int (GUnicodeEncoding::*)(const GBuffer&, const Target*, GBuffer&) const;

// Decodes with `source`, then encodes through the Unicode encoding's slot of the same kind.
// A failed decoding leaves the output empty, never with earlier contents.
template <class Target>
int ConvertInTwoSteps(const GEncoding& source, const GBuffer& in, const Target* target, GBuffer& out,
                      UnicodeStep<Target> step)
{
    const GUnicodeEncoding& unicode = GUnicodePivot();
    GBuffer utf16;
    const int decoded = source.ToUnicode(in, &unicode, utf16);
    if (decoded == kConversionFailed) {
        out.SetLength(0);
        return kConversionFailed;
    }
    return decoded | (unicode.*step)(utf16, target, out);
}

}  // namespace

int GEncoding::ToMacRoman(const GBuffer& in, const GEncoding* target, GBuffer& out) const
{
    return ConvertInTwoSteps(*this, in, target, out, &GUnicodeEncoding::ToMacRoman);
}

int GEncoding::ToASCII(const GBuffer& in, const GEncoding* target, GBuffer& out) const
{
    return ConvertInTwoSteps(*this, in, target, out, &GUnicodeEncoding::ToASCII);
}

int GEncoding::ToWinAnsi(const GBuffer& in, const GEncoding* target, GBuffer& out) const
{
    return ConvertInTwoSteps(*this, in, target, out, &GUnicodeEncoding::ToWinAnsi);
}

int GEncoding::ToEncoding(const GBuffer& in, const GCustomEncoding* target, GBuffer& out) const
{
    return ConvertInTwoSteps(*this, in, target, out, &GUnicodeEncoding::ToEncoding);
}

int GEncoding::ToPDFDoc(const GBuffer& in, const GEncoding* target, GBuffer& out) const
{
    return ConvertInTwoSteps(*this, in, target, out, &GUnicodeEncoding::ToPDFDoc);
}

bool GEncoding::IsNamed(const GBuffer& name) const
{
    return GetName() == name;
}

void GEncoding::Normalize(GString&) const
{
}

int GEncoding::GetCStringLength(const void* s) const
{
    return s == nullptr ? 0 : int(std::strlen(static_cast<const char*>(s)));
}

// Through UTF-16 first; when that is not clean, character by character through glyph names,
// so that characters without a Unicode value (expert and symbol sets) still convert.
int GCustomEncoding::ConvertFrom(const GBuffer& in, const GEncoding* from, GBuffer& out) const
{
    if (&in == &out) {
        const GBuffer copy(in);
        return ConvertFrom(copy, from, out);
    }
    out.SetLength(0);
    if (from == nullptr)
        return kConversionFailed;
    GBuffer utf16;
    int result = from->ToUnicode(in, &GUnicodePivot(), utf16);
    // A decoding that substituted is still encoded: its output is complete text.
    if (result != kConversionFailed) {
        const int encoded = FromUnicode(utf16, out);
        if (encoded != kConversionOK)
            result = encoded;
    }
    if (result == kConversionOK)
        return kConversionOK;

    GBuffer firstRoute;
    firstRoute.Swap(out);
    if (ConvertByGlyphNames(in, from, out) == kConversionOK)
        return kConversionOK;
    out.Swap(firstRoute);
    return result;
}

int GCustomEncoding::ConvertByGlyphNames(const GBuffer& in, const GEncoding* from, GBuffer& out) const
{
    out.SetLength(0);
    const bool fromUnicode = dynamic_cast<const GUnicodeEncoding*>(from) != nullptr;
    const int step = fromUnicode ? 2 : 1;
    if (in.GetLength() % step != 0)
        return kConversionFailed;  // a trailing odd byte is no unit
    const auto* bytes = reinterpret_cast<const uint8_t*>(in.GetBytes());
    GCharCode source;
    GCharCode converted;
    GBuffer name;
    for (int i = 0; i + step <= in.GetLength(); i += step) {
        if (fromUnicode) {
            uint16_t unit;
            std::memcpy(&unit, bytes + i, sizeof unit);
            source.SetUnit(unit);
        } else {
            source.SetByte(bytes[i]);
        }
        converted.Clear();
        if (from->GetGlyphName(source, name) && !name.IsEmpty())
            GetCode(name, converted);
        if (converted.IsEmpty())
            return kConversionFailed;
        out.Append(converted.GetBytes(), converted.GetLength());
    }
    return kConversionOK;
}
