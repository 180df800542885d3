#pragma once

#include "base/core/GBuffer.h"

// Utilities over distinguished names (RFC 4514) and search filters (RFC 4515).

// The unescaped value of the DN's leading "cn=" component; empty when the DN does not begin with
// "cn=" (any case) or holds no comma.
GBuffer GNLdapGetCommonName(const GBuffer& dn);

// The log-on form of an account: prefix, backslash, account when a prefix is given, else account,
// "@" and the domain spelled from the DN's "dc=" components. Empty when the DN has no "dc=" component.
GBuffer GNLdapMakeAccountName(const GBuffer& dn, const GBuffer& account, const GBuffer& domainPrefix);

// A value escaped to stand inside a search filter: "*", "(", ")", "\", NUL and every byte outside a
// well-formed UTF-8 character as "\" and two hex digits.
GBuffer GNLdapEscapeFilterValue(const GBuffer& value);
