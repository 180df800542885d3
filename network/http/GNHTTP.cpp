// Implements the HTTP client facade: every operation forwards to the factory-made client.
#include "network/http/GNHTTP.h"

#include "network/core/GNException.h"
#include "network/core/GNFactory.h"
#include "network/core/internal/GNMessageIds.h"
#include "network/http/GNHTTPImp.h"
#include "network/core/GNNetwork.h"

namespace {

GNHTTPImp* MakeClient(bool mime, bool acceptAnyCertificate)
{
    GNFactory* factory = GNGetFactory();
    if (!factory)
        throw GNException(kGNErrInternal);
    return factory->CreateHTTP(mime, acceptAnyCertificate);
}

}  // namespace

GNHTTP::GNHTTP(bool mime, bool acceptAnyCertificate) : implementation_(MakeClient(mime, acceptAnyCertificate))
{
}

GNHTTP::~GNHTTP()
{
    delete implementation_;
}

void GNHTTP::SetTimeout(int32_t seconds)
{
    implementation_->SetTimeout(seconds);
}

void GNHTTP::SetURL(const GString& url)
{
    implementation_->SetURL(url);
}

void GNHTTP::SetRequestBody(const GBuffer& body, const GBuffer& contentType)
{
    implementation_->SetRequestBody(body, contentType);
}

void GNHTTP::Post(GBuffer& response, GProgressDisplay* progress)
{
    implementation_->Post(response, progress);
}

void GNHTTP::Get(GBuffer& response, GProgressDisplay* progress)
{
    implementation_->Get(response, progress);
}

bool GNHTTP::GetStatus(GString& version, int32_t& code, GString& reason)
{
    return implementation_->GetStatus(version, code, reason);
}

void GNHTTP::GetLastError(GString& text)
{
    implementation_->GetLastError(text);
}
