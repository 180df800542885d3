// Implements the byte helpers on GBuffer: white space, the process-wide line-end mode and line-end
// conversion, UTF-16 byte swapping, splitting, joining, trimming and hex decoding.

#include "GByteHelpers.h"

#include <utility>

#include "GTable.h"

namespace {

bool gEmitCR = false;
bool gEmitLF = false;

const char kCR = 13;
const char kLF = 10;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 255;  // not a digit: as high digit F, as low digit the whole byte 0xFF
}

// Appends the current mode's line end; returns the bytes written.
int WriteLineEnd(char* out)
{
    int n = 0;
    if (gEmitCR)
        out[n++] = kCR;
    if (gEmitLF)
        out[n++] = kLF;
    return n;
}

// Swaps the bytes of every whole 16-bit unit; an odd last byte is left alone.
void SwapUnitBytes(GBuffer& buffer)
{
    const int32_t units = buffer.GetLength() / 2;
    if (units == 0)
        return;
    char* p = buffer.GetData();
    for (int32_t i = 0; i < units; ++i, p += 2)
        std::swap(p[0], p[1]);
}

}  // namespace

bool GIsWhitespace(char byte)
{
    return byte == ' ' || (byte >= 8 && byte <= 13 && byte != 12);
}

bool GIsEscapeByte(int byte)
{
    const int b = byte & 0xFF;
    return b == 0x5C || b == 0xA5 || b == 0x80;
}

void GSetLineEndMode(bool emitCR, bool emitLF)
{
    gEmitCR = emitCR;
    gEmitLF = emitLF;
}

bool GLineEndEmitsCR()
{
    return gEmitCR;
}

bool GLineEndEmitsLF()
{
    return gEmitLF;
}

void GConvertLineEnds(GBuffer& buffer)
{
    const int32_t length = buffer.GetLength();
    if (length == 0)
        return;
    const char* in = buffer.GetBytes();
    GBuffer converted;
    converted.SetLength(gEmitCR && gEmitLF ? GBuffer::CheckedLength(2 * int64_t(length)) : length);
    char* out = converted.GetData();
    int32_t written = 0;
    bool afterCR = false;
    for (int32_t i = 0; i < length; ++i) {
        const char c = in[i];
        if (c == kCR) {
            written += WriteLineEnd(out + written);
            afterCR = true;
        } else if (c == kLF) {
            if (!afterCR)
                written += WriteLineEnd(out + written);
            afterCR = false;
        } else {
            out[written++] = c;
            afterCR = false;
        }
    }
    converted.SetLength(written);
    buffer.Swap(converted);
}

void GSwapUTF16Bytes(GBuffer& buffer)
{
    buffer.GetData();  // the terminator is part of this form's contract
    SwapUnitBytes(buffer);
}

void GSwapUTF16Units(GBuffer& buffer)
{
    SwapUnitBytes(buffer);
}

void GSplitBuffer(const GBuffer& text, const GTable<char>& delimiters, GTable<GBuffer>& out, bool keepEmpty)
{
    out.Clear();
    bool isDelimiter[256] = {};
    for (char d : delimiters)
        isDelimiter[static_cast<unsigned char>(d)] = true;
    const char* bytes = text.GetBytes();
    const int32_t length = text.GetLength();
    int32_t pieceStart = 0;
    for (int32_t i = 0; i <= length; ++i) {
        if (i < length && !isDelimiter[static_cast<unsigned char>(bytes[i])])
            continue;
        const int32_t pieceLength = i - pieceStart;
        if (pieceLength > 0 || keepEmpty)
            out.Append(GBuffer()).Assign(bytes + pieceStart, pieceLength);
        pieceStart = i + 1;
    }
}

void GJoinBuffers(const GTable<GBuffer>& items, const GBuffer& separator, GBuffer& out)
{
    int64_t total = 0;
    for (const GBuffer& item : items)
        total += int64_t(item.GetLength()) + separator.GetLength();
    // Built aside, so that out may be one of the items or the separator.
    GBuffer joined;
    if (items.Count() > 0)
        joined.Reserve(GBuffer::CheckedLength(total - separator.GetLength()));
    for (int32_t i = 0; i < items.Count(); ++i) {
        if (i > 0)
            joined.Append(separator);
        joined.Append(items[i]);
    }
    out.Swap(joined);
}

GBuffer& GTrimLeft(GBuffer& buffer)
{
    const char* bytes = buffer.GetBytes();
    int32_t n = 0;
    while (n < buffer.GetLength() && GIsWhitespace(bytes[n]))
        ++n;
    if (n > 0)
        buffer.Remove(0, n);
    return buffer;
}

GBuffer& GTrimRight(GBuffer& buffer)
{
    const char* bytes = buffer.GetBytes();
    int32_t n = buffer.GetLength();
    while (n > 0 && GIsWhitespace(bytes[n - 1]))
        --n;
    if (n < buffer.GetLength())
        buffer.SetLength(n);
    return buffer;
}

void GHexToBytes(const char* hex, int32_t n, GBuffer& out)
{
    out.Assign(nullptr, 0);
    if (hex == nullptr || n < 2)
        return;
    const int32_t pairs = n / 2;  // an odd last character has no partner and is not read
    out.Reserve(pairs);
    unsigned char previous = 0;
    for (int32_t i = 0; i < pairs; ++i) {
        const unsigned char byte = static_cast<unsigned char>((HexDigit(hex[2 * i]) << 4) | HexDigit(hex[2 * i + 1]));
        const bool escaped = i > 0 && GIsEscapeByte(previous);
        previous = byte;
        if (escaped && byte == 't') {
            out.GetData()[out.GetLength() - 1] = '\t';
        } else if (escaped && byte == 'n') {
            if (gEmitCR)
                out.GetData()[out.GetLength() - 1] = kCR;
            else
                out.SetLength(out.GetLength() - 1);
            if (gEmitLF)
                out.Append(kLF);
        } else {
            out.Append(static_cast<char>(byte));
        }
    }
}
