#pragma once

#include <cstdint>

#include "base/core/GBuffer.h"
#include "base/core/GTable.h"

// One directory entry found by a search, with the values the kit reads from it.
struct GNLdapEntry {
    enum Kind : int32_t { kUser = 0, kGroup = 1, kOther = 2 };

    GBuffer distinguishedName;  // as the server reported it (UTF-8)
    GBuffer commonName;         // GNLdapGetCommonName of the DN
    GBuffer accountName;        // GNLdapMakeAccountName of the DN and the account attribute
    GBuffer mail;
    int32_t kind = kOther;
};

// The kit's connection to a directory server: configure, check credentials by binding, search.
// Every failure throws GNException with the result code as "%1" and a description as "%2".
class GNLdapConnectionImp {
public:
    virtual ~GNLdapConnectionImp() = default;
    // Binds with the configured account, searches the subtree below the base DN with the filter
    // (RFC 4515, passed on as it is; escape values with GNLdapEscapeFilterValue), unbinds.
    virtual GTable<GNLdapEntry> Search(const GBuffer& filter) = 0;
    // Binds with the DN and password; an empty DN stands for the configured account and its
    // password. A DN with an empty password is refused. Binding again with the credentials that
    // are bound does nothing; other credentials bind anew.
    virtual void Bind(const GBuffer& dn, const GBuffer& password) = 0;
    virtual bool Unbind() = 0;
    virtual bool IsConnected() = 0;
    virtual bool Interrupt() = 0;
    // Stores the settings; an empty base DN is looked up at once (the root entry's default naming
    // context), which binds and may throw. option: how the connection is secured (3: plain).
    virtual void Configure(const GBuffer& server, int32_t port, int32_t option, const GBuffer& bindDN,
                           const GBuffer& password, const GBuffer& baseDN, bool useDomainPrefix) = 0;
};
