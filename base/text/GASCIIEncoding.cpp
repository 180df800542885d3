// Implements the ASCII encoding. Only the bytes 7 to 127 are characters; any other byte decodes
// to the substitute character, and the result says so.

#include "GASCIIEncoding.h"

#include "base/core/GBuffer.h"
#include "GEncodingInternals.h"
#include "GUnicodeEncoding.h"

namespace {

GEncodingSlot<GASCIIEncoding> gInstance;

// The UTF-16 value of an ASCII byte; 0 for the bytes without character (0..6, 128..255).
uint16_t ValueOfByte(uint8_t byte)
{
    return byte >= 7 && byte <= 127 ? byte : 0;
}

}  // namespace

GASCIIEncoding* GASCIIEncoding::GetInstance()
{
    return gInstance.Get();
}

void GASCIIEncoding::SetInstance(GASCIIEncoding* encoding)
{
    gInstance.Set(encoding);
}

int GASCIIEncoding::ConvertFrom(const GBuffer& in, const GEncoding* from, GBuffer& out) const
{
    if (from == nullptr) {
        out.SetLength(0);
        return kConversionFailed;
    }
    return from->ToASCII(in, this, out);
}

int GASCIIEncoding::ToUnicode(const GBuffer& in, const GEncoding*, GBuffer& out) const
{
    if (&in == &out) {
        const GBuffer copy(in);
        return ToUnicode(copy, nullptr, out);
    }
    const int n = in.GetLength();
    out.SetLength(0);
    if (n == 0)
        return kConversionOK;
    if (!GOutputFits(n, 2))
        return kConversionFailed;
    out.Reserve(n * 2);
    const auto* bytes = reinterpret_cast<const uint8_t*>(in.GetBytes());
    auto* units = reinterpret_cast<uint16_t*>(out.GetData());
    int result = kConversionOK;
    for (int i = 0; i < n; ++i) {
        const uint16_t value = ValueOfByte(bytes[i]);
        units[i] = value != 0 ? value : uint16_t(GetSubstituteChar());
        if (value == 0)
            result = kConversionSubstituted;
    }
    out.SetLength(n * 2);
    return result;
}

bool GASCIIEncoding::GetGlyphName(const GCharCode& code, GBuffer& name) const
{
    name.SetLength(0);
    if (code.GetLength() != 1)
        return false;
    GCharCode unit;
    unit.SetUnit(ValueOfByte(code.GetBytes()[0]));
    return GUnicodePivot().GetGlyphName(unit, name);
}

void GASCIIEncoding::GetCode(const GBuffer& name, GCharCode& code) const
{
    GCodeOfGlyphName(name, code, [this](const GUnicodeEncoding& pivot, const GBuffer& utf16, GBuffer& bytes) {
        return pivot.ToASCII(utf16, this, bytes);
    });
}

const GBuffer& GASCIIEncoding::GetName() const
{
    static const GBuffer name("ASCIIEncoding");
    return name;
}
