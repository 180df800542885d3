// Implements the LDAP connection's component: the results its events report, the entries a search
// collects (kind, account name and mail from their attributes) and the default naming context.
#include "network/directory/GNIPWorksDepLdap.h"

#include <cctype>
#include <cstring>

#include "network/directory/GNLdapDN.h"

namespace {

struct ObjectClassKind {
    const char* objectClass;
    int32_t kind;
};
constexpr ObjectClassKind kObjectClassKinds[] = {
    {"user", GNLdapEntry::kUser},
    {"person", GNLdapEntry::kUser},
    {"group", GNLdapEntry::kGroup},
};

GBuffer LowerAscii(const char* bytes, int32_t length)
{
    GBuffer lower(bytes ? bytes : "", bytes ? length : 0);
    char* data = lower.GetData();
    for (int32_t i = 0; data && i < length; ++i)
        data[i] = char(std::tolower(static_cast<unsigned char>(data[i])));
    return lower;
}

bool Is(const GBuffer& text, const char* literal)
{
    return text == GBuffer(literal);
}

}  // namespace

void GNIPWorksDepLdap::Record(int32_t code, const char* description)
{
    lastResult_.code = code;
    lastResult_.text = GBuffer(description ? description : "");
}

int GNIPWorksDepLdap::EventHandler1(IPWorksLDAPConnectedEvent& event)
{
    if (event.statusCode != 0)
        Record(event.statusCode, event.description);
    return 0;
}

int GNIPWorksDepLdap::EventHandler2(IPWorksLDAPConnectionStatusEvent& event)
{
    if (event.statusCode != 0)
        Record(event.statusCode, event.description);
    return 0;
}

int GNIPWorksDepLdap::EventHandler4(IPWorksLDAPErrorEvent& event)
{
    Record(event.errorCode, event.description);
    return 0;
}

int GNIPWorksDepLdap::EventHandler7(IPWorksLDAPResultEvent& event)
{
    if (event.resultCode != 0)
        Record(event.resultCode, event.description);
    return 0;
}

int GNIPWorksDepLdap::EventHandler8(IPWorksLDAPResultEvent& event)
{
    if (event.resultCode != 0)
        Record(event.resultCode, event.description);
    return 0;
}

int GNIPWorksDepLdap::FireSearchResult(IPWorksLDAPSearchResultEvent& event)
{
    if (searchMode_ == kCollectEntries)
        CollectEntry(event.dn);
    else if (searchMode_ == kReadNamingContext)
        ReadDefaultNamingContext();
    return 0;
}

int32_t GNIPWorksDepLdap::AttributeCount()
{
    // Every attribute is read: the component fails a search whose entry it cannot hand over whole.
    const int32_t count = GetInt(IPWORKS_LDAP_PROP_ATTR_COUNT);
    return count < 0 ? 0 : count;
}

GBuffer GNIPWorksDepLdap::AttributeName(int32_t index)
{
    const char* name = GetText(IPWORKS_LDAP_PROP_ATTR_NAME, index);
    return LowerAscii(name, int32_t(std::strlen(name)));
}

GBuffer GNIPWorksDepLdap::AttributeValue(int32_t index)
{
    int32_t length = 0;
    const char* bytes = GetBytes(IPWORKS_LDAP_PROP_ATTR_VALUE, index, length);
    if (!bytes)
        return GBuffer();
    const void* zero = std::memchr(bytes, 0, size_t(length));
    return GBuffer(bytes, zero ? int32_t(static_cast<const char*>(zero) - bytes) : length);
}

void GNIPWorksDepLdap::CollectEntry(const char* dn)
{
    GNLdapEntry entry;
    entry.distinguishedName = GBuffer(dn ? dn : "");
    entry.commonName = GNLdapGetCommonName(entry.distinguishedName);
    int32_t count = AttributeCount();
    bool inObjectClasses = false;
    bool kindDecided = false;
    for (int32_t i = 0; i < count; ++i) {
        GBuffer name = AttributeName(i);
        // An empty name carries a further value of the attribute before it.
        if (Is(name, "objectclass") || (name.IsEmpty() && inObjectClasses)) {
            inObjectClasses = true;
            GBuffer value = AttributeValue(i);
            GBuffer lower = LowerAscii(value.GetBytes(), value.GetLength());
            for (const ObjectClassKind& row : kObjectClassKinds) {
                if (!kindDecided && Is(lower, row.objectClass)) {
                    entry.kind = row.kind;
                    kindDecided = true;
                }
            }
            continue;
        }
        inObjectClasses = false;
        if (Is(name, "samaccountname"))
            entry.accountName = GNLdapMakeAccountName(entry.distinguishedName, AttributeValue(i), domainPrefix_);
        else if (Is(name, "mail"))
            entry.mail = AttributeValue(i);
    }
    entries_.Append(entry);
}

void GNIPWorksDepLdap::ReadDefaultNamingContext()
{
    int32_t count = AttributeCount();
    for (int32_t i = 0; i < count; ++i) {
        if (Is(AttributeName(i), "defaultnamingcontext")) {
            defaultNamingContext_ = AttributeValue(i);
            return;
        }
    }
}
