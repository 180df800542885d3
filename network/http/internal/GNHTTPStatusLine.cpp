// Implements the locale-independent reading of an HTTP status line.
#include "network/http/internal/GNHTTPStatusLine.h"

#include <cstring>

#include "base/text/GASCIIEncoding.h"

namespace {

constexpr int32_t kMaxReason = 255;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

struct Cursor {
    const char* at;
    const char* end;
    bool AtEnd() const { return at == end; }
    void SkipBlanks()
    {
        while (at != end && IsBlank(*at))
            ++at;
    }
    const char* TakeDigits()
    {
        const char* start = at;
        while (at != end && IsDigit(*at))
            ++at;
        return start;
    }
};

// Digits, optionally "." and more digits, as the shortest text: trailing zeros of the fraction and
// a trailing point removed, leading zeros of the whole part dropped.
bool ReadVersion(Cursor& cursor, GBuffer& text)
{
    const char* whole = cursor.TakeDigits();
    const char* wholeEnd = cursor.at;
    const char* fraction = wholeEnd;
    const char* fractionEnd = wholeEnd;
    if (!cursor.AtEnd() && *cursor.at == '.') {
        ++cursor.at;
        fraction = cursor.TakeDigits();
        fractionEnd = cursor.at;
    }
    if (whole == wholeEnd && fraction == fractionEnd)
        return false;
    while (whole + 1 < wholeEnd && *whole == '0')
        ++whole;
    while (fractionEnd > fraction && fractionEnd[-1] == '0')
        --fractionEnd;
    if (whole == wholeEnd || *whole == '0')
        return false;  // below 1.0
    text.Assign(whole, int32_t(wholeEnd - whole));
    if (fractionEnd > fraction) {
        text.Append('.');
        text.Append(fraction, int32_t(fractionEnd - fraction));
    }
    return true;
}

bool ReadCode(Cursor& cursor, int32_t& code)
{
    const char* digits = cursor.TakeDigits();
    const int32_t count = int32_t(cursor.at - digits);
    if (count == 0 || count > 3)
        return false;
    code = 0;
    for (const char* d = digits; d != cursor.at; ++d)
        code = code * 10 + (*d - '0');
    return code >= 100 && code <= 599;
}

}  // namespace

bool GNParseStatusLine(const GBuffer& line, GString& version, int32_t& code, GString& reason)
{
    static const char kPrefix[] = "HTTP/";
    const int32_t prefixLength = int32_t(sizeof(kPrefix) - 1);
    if (line.GetLength() < prefixLength || std::memcmp(line.GetBytes(), kPrefix, size_t(prefixLength)) != 0)
        return false;
    Cursor cursor{line.GetBytes() + prefixLength, line.GetBytes() + line.GetLength()};
    GBuffer versionText;
    if (!ReadVersion(cursor, versionText))
        return false;
    if (cursor.AtEnd() || !IsBlank(*cursor.at))
        return false;
    cursor.SkipBlanks();
    int32_t statusCode = 0;
    if (!ReadCode(cursor, statusCode))
        return false;
    if (!cursor.AtEnd() && !IsBlank(*cursor.at))
        return false;
    cursor.SkipBlanks();
    const char* reasonEnd = cursor.at;
    while (reasonEnd != cursor.end && *reasonEnd != '*' && *reasonEnd != '\r' && *reasonEnd != '\n' &&
           reasonEnd - cursor.at < kMaxReason)
        ++reasonEnd;
    version.Set(versionText, GASCIIEncoding::GetInstance(), true);
    code = statusCode;
    reason.Set(cursor.at, int32_t(reasonEnd - cursor.at), GASCIIEncoding::GetInstance(), true);
    return true;
}
