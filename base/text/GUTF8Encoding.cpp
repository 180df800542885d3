// Implements the UTF-8 encoding, with fast paths for runs of ASCII. Lone surrogates keep a
// three-byte form so that they survive a round trip; malformed input stops the decoding.

#include "GUTF8Encoding.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/core/GBuffer.h"
#include "GEncodingInternals.h"
#include "GUnicodeEncoding.h"

namespace {

GEncodingSlot<GUTF8Encoding> gInstance;

// Short ASCII runs between other characters go unit by unit; a run longer than this goes on by blocks.
constexpr int kShortRun = 8;

// Widens a run of ASCII bytes other than zero; returns its length. Blocks are widened whole,
// which is safe because the output has room for one unit per input byte.
int WidenBlocks(const uint8_t* from, int n, uint16_t* to)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), _mm_unpackhi_epi8(bytes, zero));
        const int stops = _mm_movemask_epi8(bytes) | _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero));
        if (stops != 0)
            return i + __builtin_ctz(unsigned(stops));
    }
#endif
    for (; i < n && uint8_t(from[i] - 1) < 0x7F; ++i)
        to[i] = from[i];
    return i;
}

int WidenASCIIRun(const uint8_t* from, int n, uint16_t* to)
{
    int i = 0;
    for (; i < n && i < kShortRun && uint8_t(from[i] - 1) < 0x7F; ++i)
        to[i] = from[i];
    return i == kShortRun ? i + WidenBlocks(from + i, n - i, to + i) : i;
}

// Narrows a run of units below 0x80 (zero included) to bytes; returns its length. Blocks are
// narrowed whole, which is safe because the output has room for 3 bytes a unit.
int NarrowBlocks(const uint16_t* from, int n, uint8_t* to)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + i), _mm_packus_epi16(units, units));
        const int plain = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, high), zero));
        if (plain != 0xFFFF)
            return i + __builtin_ctz(unsigned(~plain)) / 2;
    }
#endif
    for (; i < n && from[i] < 0x80; ++i)
        to[i] = uint8_t(from[i]);
    return i;
}

int NarrowASCIIRun(const uint16_t* from, int n, uint8_t* to)
{
    int i = 0;
    for (; i < n && i < kShortRun && from[i] < 0x80; ++i)
        to[i] = uint8_t(from[i]);
    return i == kShortRun ? i + NarrowBlocks(from + i, n - i, to + i) : i;
}

bool IsContinuation(uint8_t b)
{
    return (b & 0xC0) == 0x80;
}

bool IsLowSurrogate(uint32_t u)
{
    return (u & 0xFC00) == 0xDC00;
}

struct Decoded {
    int units;
    int result;
};

// UTF-8 to UTF-16. Four-byte sequences become surrogate pairs; three-byte surrogate forms are
// accepted as the units they spell; overlong forms, values above U+10FFFF, stray continuation
// bytes and cut-off sequences stop the decoding with 4. A zero byte decodes but gives 2.
// A fault keeps the units before it. `to` has room for n units.
Decoded DecodeUTF8(const uint8_t* __restrict from, int n, uint16_t* __restrict to)
{
    const uint8_t* p = from;
    const uint8_t* const end = from + n;
    uint16_t* out = to;
    int decoded = kConversionOK;
    while (p < end) {
        const uint32_t lead = *p++;
        const ptrdiff_t more = end - p;  // bytes after the lead
        if (lead < 0x80) {
            *out++ = uint16_t(lead);
            if (lead == 0) {
                decoded = kConversionSubstituted;
                continue;
            }
            const int run = WidenASCIIRun(p, int(more), out);
            p += run;
            out += run;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            if (more < 2 || !IsContinuation(p[0]) || !IsContinuation(p[1]) || (lead == 0xE0 && p[0] < 0xA0))
                return {int(out - to), kConversionFailed};
            *out++ = uint16_t(((lead & 0x0F) << 12) | ((p[0] & 0x3F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (lead >= 0xC2 && lead < 0xE0) {
            if (more < 1 || !IsContinuation(p[0]))
                return {int(out - to), kConversionFailed};
            *out++ = uint16_t(((lead & 0x1F) << 6) | (p[0] & 0x3F));
            p += 1;
        } else if (lead >= 0xF0 && lead < 0xF5) {
            if (more < 3 || !IsContinuation(p[0]) || !IsContinuation(p[1]) || !IsContinuation(p[2]) ||
                (lead == 0xF0 && p[0] < 0x90) || (lead == 0xF4 && p[0] >= 0x90))
                return {int(out - to), kConversionFailed};
            const uint32_t value =
                ((lead & 0x07) << 18) | (uint32_t(p[0] & 0x3F) << 12) | (uint32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            out[0] = uint16_t(0xD800 | ((value - 0x10000) >> 10));
            out[1] = uint16_t(0xDC00 | (value & 0x3FF));
            out += 2;
            p += 3;
        } else {
            return {int(out - to), kConversionFailed};
        }
    }
    return {int(out - to), decoded};
}

uint8_t* PutThreeBytes(uint32_t u, uint8_t* out)
{
    out[0] = uint8_t(0xE0 | (u >> 12));
    out[1] = uint8_t(0x80 | ((u >> 6) & 0x3F));
    out[2] = uint8_t(0x80 | (u & 0x3F));
    return out + 3;
}

// UTF-16 to UTF-8. A valid surrogate pair becomes one four-byte sequence; a lone surrogate keeps
// its three-byte form, so that it survives a round trip. `to` has room for 3 bytes a unit.
int EncodeUTF8(const uint16_t* __restrict from, int n, uint8_t* __restrict to)
{
    const uint16_t* p = from;
    const uint16_t* const end = from + n;
    uint8_t* out = to;
    while (p < end) {
        const uint32_t u = *p++;
        if (u < 0x80) {
            *out++ = uint8_t(u);
            const int run = NarrowASCIIRun(p, int(end - p), out);
            p += run;
            out += run;
        } else if (u < 0x800) {
            out[0] = uint8_t(0xC0 | (u >> 6));
            out[1] = uint8_t(0x80 | (u & 0x3F));
            out += 2;
        } else if ((u & 0xF800) != 0xD800) {  // not a surrogate
            out = PutThreeBytes(u, out);
        } else if (u < 0xDC00 && p < end && IsLowSurrogate(*p)) {
            const uint32_t value = 0x10000 + ((u - 0xD800) << 10) + (*p++ - 0xDC00u);
            out[0] = uint8_t(0xF0 | (value >> 18));
            out[1] = uint8_t(0x80 | ((value >> 12) & 0x3F));
            out[2] = uint8_t(0x80 | ((value >> 6) & 0x3F));
            out[3] = uint8_t(0x80 | (value & 0x3F));
            out += 4;
        } else {
            out = PutThreeBytes(u, out);
        }
    }
    return int(out - to);
}

}  // namespace

GUTF8Encoding* GUTF8Encoding::GetInstance()
{
    return gInstance.Get();
}

void GUTF8Encoding::SetInstance(GUTF8Encoding* encoding)
{
    gInstance.Set(encoding);
}

int GUTF8Encoding::ConvertFrom(const GBuffer& in, const GEncoding* from, GBuffer& out) const
{
    if (from == nullptr) {
        out.SetLength(0);
        return kConversionFailed;
    }
    GBuffer decoded;
    const GBuffer* utf16 = &decoded;
    int result;
    // Text that already is UTF-16 is encoded straight from its own bytes.
    if (dynamic_cast<const GUnicodeEncoding*>(from) != nullptr && &in != &out) {
        utf16 = &in;
        result = kConversionOK;
    } else {
        result = from->ToUnicode(in, &GUnicodePivot(), decoded);
    }
    out.SetLength(0);
    if (result == kConversionFailed)
        return result;
    const int units = utf16->GetLength() / 2;
    if (units == 0 || !GOutputFits(units, 3))
        return utf16->GetLength() == 0 ? result : kConversionFailed;
    GBuffer scratch;
    const uint16_t* source = GUnitsOf(*utf16, scratch);
    out.Reserve(units * 3);
    const int written = EncodeUTF8(source, units, reinterpret_cast<uint8_t*>(out.GetData()));
    out.SetLength(written);
    // A trailing odd byte is not a unit: the text stops before it.
    return utf16->GetLength() % 2 == 0 ? result : kConversionFailed;
}

int GUTF8Encoding::ToUnicode(const GBuffer& in, const GEncoding*, GBuffer& out) const
{
    if (&in == &out) {
        const GBuffer copy(in);
        return ToUnicode(copy, nullptr, out);
    }
    out.SetLength(0);
    const int n = in.GetLength();
    if (n == 0)
        return kConversionOK;
    if (!GOutputFits(n, 2))
        return kConversionFailed;
    out.Reserve(n * 2);
    const Decoded decoded =
        DecodeUTF8(reinterpret_cast<const uint8_t*>(in.GetBytes()), n, reinterpret_cast<uint16_t*>(out.GetData()));
    out.SetLength(decoded.units * 2);
    return decoded.result;
}

bool GUTF8Encoding::GetGlyphName(const GCharCode& code, GBuffer& name) const
{
    name.SetLength(0);
    const GBuffer bytes(code.GetBytes(), code.GetLength());
    GBuffer utf16;
    if (ToUnicode(bytes, nullptr, utf16) != kConversionOK)
        return false;
    GCharCode unit;
    unit.SetFromUTF16(utf16);
    return GUnicodePivot().GetGlyphName(unit, name);
}

void GUTF8Encoding::GetCode(const GBuffer& name, GCharCode& code) const
{
    const GUnicodeEncoding& unicode = GUnicodePivot();
    GCharCode unit;
    unicode.GetCode(name, unit);
    if (unit.GetLength() != 2) {
        code.Clear();
        return;
    }
    GBuffer utf16;
    unit.ToUTF16(utf16);
    GBuffer bytes;
    ConvertFrom(utf16, &unicode, bytes);
    code.SetBytes(bytes);
}

const GBuffer& GUTF8Encoding::GetName() const
{
    static const GBuffer name("UTF-8Encoding");
    return name;
}
