// Implements the distinguished-name utilities: the common name, the account name with its domain,
// and the escaping of values put into search filters.
#include "GNLdapDN.h"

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

GBuffer GNLdapEscapeFilterValue(const GBuffer& value)
{
    static const char digits[] = "0123456789abcdef";
    GBuffer escaped;
    for (int32_t i = 0; i < value.GetLength(); ++i) {
        unsigned char c = static_cast<unsigned char>(value.GetBytes()[i]);
        if (c == '*' || c == '(' || c == ')' || c == '\\' || c == 0) {
            escaped.Append('\\');
            escaped.Append(digits[c >> 4]);
            escaped.Append(digits[c & 15]);
        } else {
            escaped.Append(char(c));
        }
    }
    return escaped;
}
