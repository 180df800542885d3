#pragma once

#include <cstdint>

#include "base/core/GBuffer.h"
#include "base/core/GMutex.h"
#include "network/http/GNIPWorksBaseHTTPImp.h"
#include "network/http/internal/GNRequestEventHandlers.h"
#include "base/files/GPathName.h"
#include "base/core/GTable.h"
#include "network/http/HTTP.h"

class GNIPWorksHTTPResumer;
class GProgressDisplay;

// The HTTP client's component: its event handlers keep the error list, allow 10 redirects per
// request, decide on the server certificate, feed a resumable download, collect the body into the
// caller's buffer and move the caller's progress display.
class GNIPWorksDepHTTPImp : public GNRequestEventHandlers<GNIPWorksBaseHTTPImp<HTTP>> {
public:
    explicit GNIPWorksDepHTTPImp(bool acceptAnyCertificate);
    ~GNIPWorksDepHTTPImp() override;

    int FireSSLServerAuthentication(IPWorksHTTPSSLServerAuthenticationEvent& event) override;
    int FireStartTransfer(IPWorksHTTPStartTransferEvent& event) override;
    int FireTransfer(IPWorksHTTPTransferEvent& event) override;

    int GetKind() override { return 1; }
    void ApplyProxyOptions() override;

    // Per-request links, set before a request and cleared after it.
    void SetBodyTarget(GBuffer* target) { bodyTarget_ = target; }
    void AttachProgress(GProgressDisplay* display);
    void AttachResumer(GNIPWorksHTTPResumer* resumer);  // null detaches; under the resume mutex
    void ClearRequestLinks();                           // body target, progress and resumer

    // Trusted-certificates setting, consulted only with acceptAnyCertificate: server certificates
    // (DER bytes) accepted although the verification rejected them.
    void AddTrustedCertificate(const GBuffer& der) { trustedCertificates_.Append(der); }
    // Certificates of authorities the verification trusts besides the system's (a PEM file).
    void SetTrustedAuthorities(const GPathName& pemFile) { trustedAuthorities_ = pemFile; }
    // Hands the component what a reset cleared: certificate verification settings.
    void ApplyVerificationSettings();
    // The configuration text of the trusted authorities ("TrustedCAFile=..."); empty for none.
    GBuffer TrustedAuthoritiesSetting() const;
    // The verdict on a server certificate: the verification's "OK", or a rejected certificate of
    // the trusted-certificates setting when acceptAnyCertificate is on; else GNException kGNErrCertificateVerification.
    void DecideOnCertificate(IPWorksHTTPSSLServerAuthenticationEvent& event) const;

private:
    bool IsTrusted(const unsigned char* certificate, int length) const;
    void ReserveAnnouncedBody();

    GBuffer* bodyTarget_ = nullptr;
    GNIPWorksHTTPResumer* resumer_ = nullptr;
    GMutex resumeMutex_;
    GProgressDisplay* progress_ = nullptr;
    int32_t progressBase_ = 0;
    bool acceptAnyCertificate_;
    GTable<GBuffer> trustedCertificates_;
    GPathName trustedAuthorities_;
};
