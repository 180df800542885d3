// Implements the Base64 and RFC 2047 encoded-word forms of e-mail header texts.
#include "network/mail/GNEmailHeader.h"

#include "base/text/GUTF8Encoding.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

GBuffer Base64(const char* bytes, int32_t length)
{
    GBuffer encoded;
    for (int32_t at = 0; at < length; at += 3) {
        GBuffer quantum(bytes + at, length - at < 3 ? length - at : 3);
        GNBase64EncodeQuantum(quantum);
        encoded.Append(quantum);
    }
    return encoded;
}

// The length of the longest start of `bytes` (at most `limit`) that ends on a whole UTF-8 character.
int32_t WholeCharacters(const char* bytes, int32_t length, int32_t limit)
{
    if (length <= limit)
        return length;
    int32_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        --end;
    return end > 0 ? end : limit;
}

}  // namespace

void GNBase64EncodeQuantum(GBuffer& quantum)
{
    int32_t length = quantum.GetLength();
    if (length < 1 || length > 3)
        return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(quantum.GetBytes());
    uint32_t value = uint32_t(bytes[0]) << 16;
    if (length > 1)
        value |= uint32_t(bytes[1]) << 8;
    if (length > 2)
        value |= bytes[2];
    char out[4];
    for (int i = 0; i < 4; ++i)
        out[i] = i <= length ? kAlphabet[(value >> (18 - 6 * i)) & 63] : '=';
    quantum.Assign(out, 4);
}

GBuffer GNEncodeHeaderText(const GString& text, bool asEncodedWord)
{
    GBuffer utf8 = text.ToBuffer(GUTF8Encoding::GetInstance());
    if (utf8.IsEmpty())
        return GBuffer();
    if (!asEncodedWord)
        return Base64(utf8.GetBytes(), utf8.GetLength());
    GBuffer words;
    for (int32_t at = 0; at < utf8.GetLength();) {
        int32_t count = WholeCharacters(utf8.GetBytes() + at, utf8.GetLength() - at, kGNEncodedWordBytes);
        if (!words.IsEmpty())
            words.Append("\r\n ");
        words.Append("=?UTF-8?B?");
        words.Append(Base64(utf8.GetBytes() + at, count));
        words.Append("?=");
        at += count;
    }
    return words;
}
