#pragma once

#include <cstdint>

#include "base/core/GBuffer.h"
#include "network/core/GNIPWorksComponent.h"
#include "network/directory/GNLdapConnectionImp.h"
#include "base/core/GTable.h"
#include "network/directory/LDAP.h"

// The last result the directory reported: code -1 and an empty text when there is none.
struct GNLdapResult {
    int32_t code = -1;
    GBuffer text;
    bool IsError() const { return code != -1 || !text.IsEmpty(); }
};

// The LDAP connection's component: records the last result the directory reported, collects the
// entries of a search and reads the root entry's default naming context.
class GNIPWorksDepLdap : public GNIPWorksComponent<LDAP> {
public:
    enum SearchMode : int32_t { kReadNamingContext = 0, kCollectEntries = 1 };

    GNIPWorksDepLdap() = default;

    int EventHandler1(IPWorksLDAPConnectedEvent& event) override;
    int EventHandler2(IPWorksLDAPConnectionStatusEvent& event) override;
    int EventHandler4(IPWorksLDAPErrorEvent& event) override;
    int EventHandler7(IPWorksLDAPResultEvent& event) override;
    int EventHandler8(IPWorksLDAPResultEvent& event) override;
    int FireSearchResult(IPWorksLDAPSearchResultEvent& event) override;

    void ClearLastResult() { lastResult_ = GNLdapResult(); }
    const GNLdapResult& GetLastResult() const { return lastResult_; }
    void SetSearchMode(int32_t mode) { searchMode_ = mode; }
    void SetDomainPrefix(const GBuffer& prefix) { domainPrefix_ = prefix; }
    const GBuffer& GetDefaultNamingContext() const { return defaultNamingContext_; }
    const GTable<GNLdapEntry>& GetEntries() const { return entries_; }

private:
    void Record(int32_t code, const char* description);
    void CollectEntry(const char* dn);
    void ReadDefaultNamingContext();
    int32_t AttributeCount();
    GBuffer AttributeName(int32_t index);   // lower-cased
    GBuffer AttributeValue(int32_t index);  // up to its first zero byte

    int32_t searchMode_ = kCollectEntries;
    GNLdapResult lastResult_;
    GTable<GNLdapEntry> entries_;
    GBuffer defaultNamingContext_;
    GBuffer domainPrefix_;
};
