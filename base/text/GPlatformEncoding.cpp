// Implements the generic half of the platform encodings: glyph names through Unicode, and the
// factory slot with a standby factory that answers before start-up and after shut-down.

#include "GPlatformEncoding.h"

#include <atomic>

#include "base/core/GBuffer.h"
#include "base/core/GReplaceOwned.h"
#include "GCharCode.h"
#include "GEncodingInternals.h"
#include "GUnicodeEncoding.h"

namespace {

std::atomic<GPlatformEncodingFactory*> gFactory{nullptr};

// Answers while no factory is installed (before platform start-up, after shut-down); it lives
// until the process ends, so encodings it handed out stay valid.
GPlatformEncodingFactory& StandbyFactory()
{
    static GPlatformEncodingFactory* const standby = GCreatePlatformEncodingFactory();
    return *standby;
}

GPlatformEncodingFactory& CurrentFactory()
{
    GPlatformEncodingFactory* factory = gFactory.load(std::memory_order_acquire);
    return factory != nullptr ? *factory : StandbyFactory();
}

// Number of significant bytes of a cell's value (at least 1).
int SignificantBytes(uint32_t value)
{
    if (value > 0xFFFFFFu)
        return 4;
    if (value & 0xFF0000u)
        return 3;
    if (value & 0xFF00u)
        return 2;
    return 1;
}

// The n low bytes of value, most significant first.
GBuffer LowBytes(uint32_t value, int n)
{
    char bytes[4];
    for (int i = 0; i < n; ++i)
        bytes[i] = char(value >> (8 * (n - 1 - i)));
    return GBuffer(bytes, n);
}

}  // namespace

GPlatformEncoding* GPlatformEncoding::GetSystemEncoding()
{
    return CurrentFactory().GetSystemEncoding();
}

GPlatformEncoding* GPlatformEncoding::GetShiftJISEncoding()
{
    return CurrentFactory().GetShiftJISEncoding();
}

// Tries the code at 4, 3, 2 bytes down to its own length, so that a code whose leading zero bytes
// would decode to extra characters is still found at its own length.
bool GPlatformEncoding::GetGlyphName(const GCharCode& code, GBuffer& name) const
{
    name.SetLength(0);
    if (code.IsEmpty())
        return false;
    const GUnicodeEncoding& unicode = GUnicodePivot();
    const uint32_t value = code.GetValue();
    const int significant = SignificantBytes(value);
    GBuffer utf16;
    bool found = false;
    for (int n = 4; n >= significant && !found; --n) {
        const int result = ToUnicode(LowBytes(value, n), &unicode, utf16);
        found = utf16.GetLength() == 2 && (result == kConversionOK || n == significant);
    }
    if (!found)
        return false;
    GCharCode unit;
    unit.SetFromUTF16(utf16);
    return unicode.GetGlyphName(unit, name);
}

void GPlatformEncoding::GetCode(const GBuffer& name, GCharCode& code) const
{
    GCodeOfGlyphName(name, code, [this](const GUnicodeEncoding& pivot, const GBuffer& utf16, GBuffer& bytes) {
        return pivot.ToEncoding(utf16, this, bytes);
    });
}

GPlatformEncodingFactory* GPlatformEncodingFactory::GetInstance()
{
    return gFactory.load(std::memory_order_acquire);
}

void GPlatformEncodingFactory::SetInstance(GPlatformEncodingFactory* factory)
{
    GReplaceOwned(gFactory, factory);
}
