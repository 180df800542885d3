// Implements the distinguished-name utilities: the common name, the account name with its domain,
// and the escaping of values put into search filters.
#include "network/directory/GNLdapDN.h"

#include <cctype>
#include <cstring>

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Reads the value that starts at `start` up to the first unescaped comma (or the end), undoing
// the escapes "\" + character and "\" + two hex digits. `end` receives where the value stopped.
GBuffer ReadValue(const GBuffer& dn, int32_t start, int32_t* end)
{
    const char* bytes = dn.GetBytes();
    int32_t length = dn.GetLength();
    GBuffer value;
    int32_t i = start;
    while (i < length && bytes[i] != ',') {
        if (bytes[i] != '\\') {
            value.Append(bytes[i++]);
            continue;
        }
        if (i + 2 < length && HexDigit(bytes[i + 1]) >= 0 && HexDigit(bytes[i + 2]) >= 0) {
            value.Append(char(HexDigit(bytes[i + 1]) * 16 + HexDigit(bytes[i + 2])));
            i += 3;
        } else {
            if (i + 1 < length)
                value.Append(bytes[i + 1]);
            i += 2;
        }
    }
    if (end)
        *end = i;
    return value;
}

// The byte count of the well-formed UTF-8 character at `bytes` (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF); 0 when the bytes there are no such character.
int32_t WellFormedLength(const unsigned char* bytes, int32_t left)
{
    struct LeadRange {
        unsigned char low;
        unsigned char high;
        int32_t length;
        unsigned char secondLow;  // the second byte's range, narrower after some leads
        unsigned char secondHigh;
    };
    static const LeadRange kLeads[] = {
        {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
        {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
        {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
    };
    for (const LeadRange& lead : kLeads) {
        if (bytes[0] < lead.low || bytes[0] > lead.high)
            continue;
        if (left < lead.length || bytes[1] < lead.secondLow || bytes[1] > lead.secondHigh)
            return 0;
        for (int32_t k = 2; k < lead.length; ++k)
            if ((bytes[k] & 0xC0) != 0x80)
                return 0;
        return lead.length;
    }
    return 0;
}

bool StartsWithNoCase(const GBuffer& text, int32_t at, const char* prefix)
{
    int32_t n = int32_t(std::strlen(prefix));
    if (at + n > text.GetLength())
        return false;
    for (int32_t k = 0; k < n; ++k)
        if (std::tolower(static_cast<unsigned char>(text.GetBytes()[at + k])) != prefix[k])
            return false;
    return true;
}

}  // namespace

GBuffer GNLdapGetCommonName(const GBuffer& dn)
{
    if (!StartsWithNoCase(dn, 0, "cn=") || dn.Find(',') < 0)
        return GBuffer();
    return ReadValue(dn, 3, nullptr);
}

// Only a "dc=" that begins a component counts; the same text inside a value does not.
GBuffer GNLdapMakeAccountName(const GBuffer& dn, const GBuffer& account, const GBuffer& domainPrefix)
{
    GBuffer domain;
    bool anyComponent = false;
    int32_t at = 0;
    while (at < dn.GetLength()) {
        while (at < dn.GetLength() && dn.GetBytes()[at] == ' ')
            ++at;
        bool isDomain = StartsWithNoCase(dn, at, "dc=");
        int32_t end = at;
        GBuffer value = ReadValue(dn, isDomain ? at + 3 : at, &end);
        if (isDomain) {
            anyComponent = true;
            if (!value.IsEmpty()) {
                if (!domain.IsEmpty())
                    domain.Append('.');
                domain.Append(value);
            }
        }
        at = end + 1;
    }
    if (!anyComponent)
        return GBuffer();
    if (!domainPrefix.IsEmpty())
        return domainPrefix + GBuffer("\\") + account;
    if (domain.IsEmpty())
        return GBuffer();
    return account + GBuffer("@") + domain;
}

// The filter's special characters and every byte that is not part of a well-formed UTF-8 character
// are written as "\" and two hex digits; well-formed characters stay as they are.
GBuffer GNLdapEscapeFilterValue(const GBuffer& value)
{
    static const char digits[] = "0123456789abcdef";
    const auto* bytes = reinterpret_cast<const unsigned char*>(value.GetBytes());
    const int32_t length = value.GetLength();
    GBuffer escaped;
    for (int32_t i = 0; i < length;) {
        const unsigned char c = bytes[i];
        const int32_t whole = c >= 0x80 ? WellFormedLength(bytes + i, length - i) : 1;
        if (whole > 1) {
            escaped.Append(reinterpret_cast<const char*>(bytes + i), whole);
            i += whole;
        } else if (whole == 0 || c == '*' || c == '(' || c == ')' || c == '\\' || c == 0) {
            escaped.Append('\\');
            escaped.Append(digits[c >> 4]);
            escaped.Append(digits[c & 15]);
            ++i;
        } else {
            escaped.Append(char(c));
            ++i;
        }
    }
    return escaped;
}
