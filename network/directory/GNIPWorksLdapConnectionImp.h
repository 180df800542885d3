#pragma once

#include <cstdint>
#include <memory>

#include "base/core/GBuffer.h"
#include "network/directory/GNIPWorksDepLdap.h"
#include "network/directory/GNLdapConnectionImp.h"

// The directory connection over the LDAP component. The component is made anew at every
// Configure, before every search and after every failure, so no connection or result outlives them.
class GNIPWorksLdapConnectionImp : public GNLdapConnectionImp {
public:
    GNIPWorksLdapConnectionImp();
    ~GNIPWorksLdapConnectionImp() override;

    GTable<GNLdapEntry> Search(const GBuffer& filter) override;
    void Bind(const GBuffer& dn, const GBuffer& password) override;
    bool Unbind() override;
    bool IsConnected() override;
    bool Interrupt() override;
    void Configure(const GBuffer& server, int32_t port, int32_t option, const GBuffer& bindDN, const GBuffer& password,
                   const GBuffer& baseDN, bool useDomainPrefix) override;

    // Certificates (PEM file) trusted besides the system's for LDAPS and StartTLS; empty for none.
    void SetTrustedCertificatesFile(const GBuffer& pemFile);
    const GBuffer& GetBaseDN() const { return baseDN_; }

private:
    void ResetComponent();
    void CheckResult(int kitResult, int32_t messageId);
    void LookupBaseDN();

    GBuffer server_;
    int32_t port_ = 0;
    GBuffer baseDN_;
    GBuffer bindDN_;
    GBuffer password_;
    std::unique_ptr<GNIPWorksDepLdap> kit_;
    int32_t option_ = 3;
    bool useDomainPrefix_ = false;
    GBuffer trustedCertificatesFile_;
    // The credentials of the bind in force, so that other credentials bind anew.
    GBuffer boundDN_;
    GBuffer boundPassword_;
};
