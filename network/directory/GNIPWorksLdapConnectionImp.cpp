// Implements the directory connection over the LDAP component: binds, searches, the base-DN
// look-up and the mapping of results to GNException, with the directory's sub-codes of
// invalid-credential results turned into plain descriptions.
#include "network/directory/GNIPWorksLdapConnectionImp.h"

#include <cctype>
#include <cstring>
#include <strings.h>

#include "network/core/GNException.h"
#include "base/text/GString.h"
#include "base/text/GUTF8Encoding.h"
#include "network/core/internal/GNMessageIds.h"

namespace {

constexpr int32_t kInvalidCredentials = 49;
constexpr int kSearchTimeout = 60;
constexpr int kScopeBase = 0;
constexpr int kScopeSubtree = 2;

// Sub-codes a directory puts after "data " in the text of an invalid-credentials result.
struct SubCode {
    const char* code;
    const char* description;
};
constexpr SubCode kSubCodes[] = {
    {"525", "User not found"},
    {"52e", "Invalid user credentials"},
    {"530", "Not permitted to logon at this time"},
    {"531", "Not permitted to logon at this workstation"},
    {"532", "Password expired"},
    {"533", "Account disabled"},
    {"701", "Account expired"},
    {"773", "User must reset password"},
    {"775", "User account locked"},
};

// The description a sub-code gives; the text itself when it holds no known sub-code.
GBuffer DescribeInvalidCredentials(const GBuffer& text)
{
    static const GBuffer marker("data ");
    for (int32_t at = text.Find(marker, 0, false); at >= 0; at = text.Find(marker, at + 1, false)) {
        int32_t start = at + marker.GetLength();
        int32_t end = start;
        while (end < text.GetLength() && std::isalnum(static_cast<unsigned char>(text.GetBytes()[end])))
            ++end;
        GBuffer token = text.Substring(start, end - start);
        for (const SubCode& row : kSubCodes) {
            if (token.GetLength() == int32_t(std::strlen(row.code)) &&
                strncasecmp(token.GetBytes(), row.code, size_t(token.GetLength())) == 0)
                return GBuffer(row.description);
        }
    }
    return text;
}

GString Utf8(const GBuffer& bytes)
{
    return GString(bytes, GUTF8Encoding::GetInstance(), true);
}

[[noreturn]] void Throw(int32_t messageId, int32_t code, const GBuffer& description)
{
    throw GNException(messageId, GString(code), Utf8(description));
}

}  // namespace

GNIPWorksLdapConnectionImp::GNIPWorksLdapConnectionImp() : kit_(new GNIPWorksDepLdap())
{
}

GNIPWorksLdapConnectionImp::~GNIPWorksLdapConnectionImp() = default;

void GNIPWorksLdapConnectionImp::SetTrustedCertificatesFile(const GBuffer& pemFile)
{
    trustedCertificatesFile_ = pemFile;
    ResetComponent();
}

void GNIPWorksLdapConnectionImp::ResetComponent()
{
    kit_.reset();
    kit_.reset(new GNIPWorksDepLdap());
    boundDN_ = GBuffer();
    boundPassword_ = GBuffer();
    kit_->SetInt(IPWORKS_LDAP_PROP_SSL_START_MODE, option_);
    if (!trustedCertificatesFile_.IsEmpty())
        kit_->Do(IPWORKS_LDAP_METHOD_CONFIG, (GBuffer("TrustedCAFile=") + trustedCertificatesFile_).GetCString());
    if (useDomainPrefix_) {
        int32_t backslash = bindDN_.Find('\\');
        kit_->SetDomainPrefix(backslash < 0 ? GBuffer() : bindDN_.Substring(0, backslash));
    }
}

void GNIPWorksLdapConnectionImp::Configure(const GBuffer& server, int32_t port, int32_t option, const GBuffer& bindDN,
                                           const GBuffer& password, const GBuffer& baseDN, bool useDomainPrefix)
{
    server_ = server;
    port_ = port;
    option_ = option;
    bindDN_ = bindDN;
    password_ = password;
    baseDN_ = baseDN;
    useDomainPrefix_ = useDomainPrefix;
    if (baseDN_.IsEmpty())
        LookupBaseDN();
    ResetComponent();
}

void GNIPWorksLdapConnectionImp::CheckResult(int kitResult, int32_t messageId)
{
    GNLdapResult last = kit_->GetLastResult();
    if (last.IsError()) {
        GBuffer description = last.code == kInvalidCredentials ? DescribeInvalidCredentials(last.text) : last.text;
        ResetComponent();
        Throw(messageId, last.code, description);
    }
    if (kitResult != 0) {
        int32_t code = kit_->GetLastErrorCode();
        GBuffer text(kit_->GetLastError());
        ResetComponent();
        Throw(messageId, code, text);
    }
}

// A DN without a password would make an unauthenticated bind, which every server accepts: it is
// refused rather than reported as valid credentials.
void GNIPWorksLdapConnectionImp::Bind(const GBuffer& dn, const GBuffer& password)
{
    const GBuffer& useDN = dn.IsEmpty() ? bindDN_ : dn;
    const GBuffer& usePassword = dn.IsEmpty() && password.IsEmpty() ? password_ : password;
    if (IsConnected()) {
        if (useDN == boundDN_ && usePassword == boundPassword_)
            return;
        ResetComponent();
    }
    if (!useDN.IsEmpty() && usePassword.IsEmpty()) {
        ResetComponent();
        Throw(kGNErrDirectoryPassword, kInvalidCredentials, GBuffer("An empty password is not accepted"));
    }
    kit_->ClearLastResult();
    CheckResult(kit_->SetText(IPWORKS_LDAP_PROP_SERVER, server_), kGNErrDirectoryServerName);
    CheckResult(kit_->SetInt(IPWORKS_LDAP_PROP_PORT, port_), kGNErrDirectoryServerPort);
    CheckResult(kit_->SetText(IPWORKS_LDAP_PROP_DN, useDN), kGNErrDirectoryDN);
    CheckResult(kit_->SetText(IPWORKS_LDAP_PROP_PASSWORD, usePassword), kGNErrDirectoryPassword);
    CheckResult(kit_->Do(IPWORKS_LDAP_METHOD_BIND, nullptr), kGNErrDirectoryBindFailed);
    boundDN_ = useDN;
    boundPassword_ = usePassword;
}

GTable<GNLdapEntry> GNIPWorksLdapConnectionImp::Search(const GBuffer& filter)
{
    ResetComponent();
    Bind(GBuffer(), GBuffer());
    kit_->SetText(IPWORKS_LDAP_PROP_DN, baseDN_);
    kit_->SetInt(IPWORKS_LDAP_PROP_TIMEOUT, kSearchTimeout);
    kit_->SetInt(IPWORKS_LDAP_PROP_SEARCH_SCOPE, kScopeSubtree);
    kit_->SetSearchMode(GNIPWorksDepLdap::kCollectEntries);
    int result = kit_->Do(IPWORKS_LDAP_METHOD_SEARCH, filter);
    Unbind();
    CheckResult(result, kGNErrLDAPSearch);
    return kit_->GetEntries();
}

void GNIPWorksLdapConnectionImp::LookupBaseDN()
{
    ResetComponent();
    Bind(GBuffer(), GBuffer());
    kit_->SetText(IPWORKS_LDAP_PROP_DN, "");
    kit_->SetInt(IPWORKS_LDAP_PROP_TIMEOUT, kSearchTimeout);
    kit_->SetInt(IPWORKS_LDAP_PROP_SEARCH_SCOPE, kScopeBase);
    kit_->SetSearchMode(GNIPWorksDepLdap::kReadNamingContext);
    kit_->Do(IPWORKS_LDAP_METHOD_SEARCH, "(&)");
    Unbind();
    CheckResult(0, kGNErrLDAPSearch);
    baseDN_ = kit_->GetDefaultNamingContext();
}

bool GNIPWorksLdapConnectionImp::Unbind()
{
    bool done = kit_->Do(IPWORKS_LDAP_METHOD_UNBIND, nullptr) == 0;
    boundDN_ = GBuffer();
    boundPassword_ = GBuffer();
    return done;
}

bool GNIPWorksLdapConnectionImp::Interrupt()
{
    return kit_->Do(IPWORKS_LDAP_METHOD_INTERRUPT, nullptr) == 0;
}

bool GNIPWorksLdapConnectionImp::IsConnected()
{
    return kit_->GetInt(IPWORKS_LDAP_PROP_CONNECTED) != 0;
}
