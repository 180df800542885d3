// Implements the HTTP client's component event handlers: errors, redirects, server certificates,
// the start of the answer and its body pieces.
#include "network/http/GNIPWorksDepHTTPImp.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/text/GASCIIEncoding.h"
#include "base/core/GHashTable.h"
#include "base/messages/GException.h"
#include "network/core/GNException.h"
#include "network/core/internal/GNMessageIds.h"
#include "network/http/internal/GNHTTPEventRules.h"
#include "network/http/GNIPWorksHTTPResumer.h"
#include "base/core/GProgressDisplay.h"

namespace {

constexpr int kProxyTunnelHTTPS = 3;

}  // namespace

GNIPWorksDepHTTPImp::GNIPWorksDepHTTPImp(bool acceptAnyCertificate) : acceptAnyCertificate_(acceptAnyCertificate)
{
    Do(IPWORKS_HTTP_METHOD_CONFIG, "UsePlatformCertVerification=False");
}

GNIPWorksDepHTTPImp::~GNIPWorksDepHTTPImp() = default;

void GNIPWorksDepHTTPImp::ApplyProxyOptions()
{
    SetInt(IPWORKS_HTTP_PROP_PROXY_TUNNEL, kProxyTunnelHTTPS);
}

GBuffer GNIPWorksDepHTTPImp::TrustedAuthoritiesSetting() const
{
    if (trustedAuthorities_.IsEmpty())
        return GBuffer();
    return GBuffer("TrustedCAFile=") + trustedAuthorities_.GetNativePath().ToBuffer(GUTF8Encoding::GetInstance());
}

void GNIPWorksDepHTTPImp::ApplyVerificationSettings()
{
    const GBuffer setting = TrustedAuthoritiesSetting();
    if (!setting.IsEmpty())
        Do(IPWORKS_HTTP_METHOD_CONFIG, setting.GetCString());
}

void GNIPWorksDepHTTPImp::AttachProgress(GProgressDisplay* display)
{
    progress_ = display;
    if (!display)
        return;
    if (display->GetPosition() == -1)
        display->SetPosition(0);
    {
        GMutexHolder hold(resumeMutex_);
        progressBase_ = resumer_ ? resumer_->GetPercentage() : display->GetPosition();
    }
    if (display->GetRange() == -1)
        display->SetRange(INT32_MAX);
}

void GNIPWorksDepHTTPImp::AttachResumer(GNIPWorksHTTPResumer* resumer)
{
    GMutexHolder hold(resumeMutex_);
    resumer_ = resumer;
}

void GNIPWorksDepHTTPImp::ClearRequestLinks()
{
    bodyTarget_ = nullptr;
    progress_ = nullptr;
    AttachResumer(nullptr);
}

int GNIPWorksDepHTTPImp::FireSSLServerAuthentication(IPWorksHTTPSSLServerAuthenticationEvent& event)
{
    DecideOnCertificate(event);
    return 0;
}

void GNIPWorksDepHTTPImp::DecideOnCertificate(IPWorksHTTPSSLServerAuthenticationEvent& event) const
{
    GNDecideOnCertificate(event, acceptAnyCertificate_ && IsTrusted(event.certificate, event.certificateLength));
}

bool GNIPWorksDepHTTPImp::IsTrusted(const unsigned char* certificate, int length) const
{
    if (!certificate || length <= 0)
        return false;
    const GBuffer presented(certificate, length);
    return trustedCertificates_.Find(presented) >= 0;
}

// Room for the announced body at once, so that a large body is not copied while it grows. The
// announcement is the server's word, so the room made in advance is bounded; a body announced
// beyond what a buffer holds fails before any of it arrives.
void GNIPWorksDepHTTPImp::ReserveAnnouncedBody()
{
    constexpr int64_t kMostReserved = 256 * 1024 * 1024;
    const int count = GetInt(IPWORKS_HTTP_PROP_HEADER_COUNT);
    for (int i = 0; i < count; ++i) {
        if (strcasecmp(GetText(IPWORKS_HTTP_PROP_HEADER_NAME, i), "Content-Length") != 0)
            continue;
        const int64_t length = GBuffer(GetText(IPWORKS_HTTP_PROP_HEADER_VALUE, i)).ToInt64();
        GNCheckBodyFits(*bodyTarget_, length);
        if (length > 0)
            bodyTarget_->Reserve(int32_t(std::min<int64_t>(bodyTarget_->GetLength() + length, kMostReserved)));
        return;
    }
}

// The component starts the transfer only of an answer that is the whole of what was asked, so the
// resumer takes this one's body; it checks the range the answer covers from its headers.
int GNIPWorksDepHTTPImp::FireStartTransfer(IPWorksHTTPStartTransferEvent& event)
{
    if (event.direction != IPWORKS_DIRECTION_FROM_SERVER)
        return 0;
    GMutexHolder hold(resumeMutex_);
    if (!resumer_) {
        if (bodyTarget_)
            ReserveAnnouncedBody();
        return 0;
    }
    GHashTable<GBuffer, GBuffer> headers;
    const int count = GetInt(IPWORKS_HTTP_PROP_HEADER_COUNT);
    for (int i = 0; i < count; ++i) {
        const GBuffer name(GetText(IPWORKS_HTTP_PROP_HEADER_NAME, i));
        headers.Set(name, GBuffer(GetText(IPWORKS_HTTP_PROP_HEADER_VALUE, i)));
    }
    resumer_->OnResponseHeaders(headers);
    return 0;
}

int GNIPWorksDepHTTPImp::FireTransfer(IPWorksHTTPTransferEvent& event)
{
    if (progress_)
        progress_->SetPosition(GNProgressPosition(progressBase_, progress_->GetRange(), event.percentDone));
    if (event.direction != IPWORKS_DIRECTION_FROM_SERVER || !event.data || event.length <= 0)
        return 0;
    {
        GMutexHolder hold(resumeMutex_);
        if (resumer_) {
            resumer_->WriteData(event.data, event.length);
            return 0;
        }
    }
    if (bodyTarget_) {
        GNCheckBodyFits(*bodyTarget_, event.length);
        bodyTarget_->Append(event.data, event.length);
    }
    return 0;
}
