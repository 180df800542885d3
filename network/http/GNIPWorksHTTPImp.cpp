// Implements the HTTP client's requests over one HTTP component: the settings each request hands
// the component, the resumable GET, status and header access, cancel and the error map's use.
#include "network/http/GNIPWorksHTTPImp.h"

#include <cstring>
#include <memory>

#include "base/core/GScopeExit.h"
#include "base/core/GHashTable.h"
#include "network/core/GNException.h"
#include "network/core/internal/GNMessageIds.h"
#include "network/http/internal/GNHTTPErrorMap.h"
#include "network/http/internal/GNHTTPStatusLine.h"
#include "network/http/GNIPWorksDepHTTPImp.h"
#include "network/http/GNIPWorksHTTPResumer.h"
#include "network/core/internal/GNLocalFilePlacement.h"
#include "base/text/GUTF8Encoding.h"

namespace {

constexpr int32_t kDefaultProxyPort = 8080;
constexpr int64_t kKeptAnswerBytes = 1;
constexpr int64_t kKeptAnswerBytesOfGet = 512;
const GBuffer kQueryJoin("&");
const GBuffer kQueryStart("?");

GBuffer UTF8(const GString& text)
{
    return text.ToBuffer(GUTF8Encoding::GetInstance());
}

// name=value pairs joined by "&", as stored.
GBuffer JoinFields(const GTable<GBufferPair>& fields)
{
    GBuffer text;
    for (int32_t i = 0; i < fields.Count(); ++i) {
        if (i > 0)
            text.Append(kQueryJoin);
        text.Append(fields[i].first);
        text.Append('=');
        text.Append(fields[i].second);
    }
    return text;
}

// A caller that reuses its buffer keeps the storage it has, so a repeated large GET neither
// allocates nor touches fresh memory again.
void EmptyKeepingStorage(GBuffer& buffer)
{
    buffer.SetLength(0);
}

bool Contains(const char* text, const char* part)
{
    return text && std::strstr(text, part) != nullptr;
}

// Results of an answer the components read and refused, as opposed to a connection that failed.
bool IsRefusedAnswer(int result)
{
    return result == IPWORKS_ERR_BAD_REPLY || result == IPWORKS_ERR_HTTP_STATUS ||
           result == IPWORKS_ERR_RANGE_NOT_SUPPORTED;
}

}  // namespace

template <class T>
GNIPWorksHTTPImp<T>::GNIPWorksHTTPImp(GNIPWorksDepHTTPImp* kit) : kit_(kit)
{
    kit_->SetInt64(IPWORKS_HTTP_PROP_TRANSFERRED_DATA_LIMIT, kKeptAnswerBytes);
}

template <class T>
GNIPWorksHTTPImp<T>::~GNIPWorksHTTPImp()
{
    delete kit_;
}

template <class T>
void GNIPWorksHTTPImp<T>::SetAuthentication(int32_t scheme, const GBuffer& authorization)
{
    authScheme_ = scheme;
    authorization_ = authorization;
}

template <class T>
void GNIPWorksHTTPImp<T>::SetRequestBody(const GBuffer& body, const GBuffer& contentType)
{
    body_ = body;
    contentType_ = contentType;
}

template <class T>
void GNIPWorksHTTPImp<T>::ClearRequestData()
{
    formFields_.Clear();
    fileFields_.Clear();
    fileFieldPaths_.Clear();
    body_ = GBuffer();
    contentType_ = GBuffer();
}

template <class T>
void GNIPWorksHTTPImp<T>::SetProxy(bool enabled, const GString& host, int32_t port, const GString& user,
                                   const GString& password, int32_t authScheme)
{
    proxyEnabled_ = enabled;
    proxyHost_ = host;
    proxyPort_ = port;
    proxyUser_ = user;
    proxyPassword_ = password;
    proxyAuthScheme_ = authScheme;
}

template <class T>
int32_t GNIPWorksHTTPImp<T>::SetFollowRedirects(bool follow)
{
    return kit_->SetInt(IPWORKS_HTTP_PROP_FOLLOW_REDIRECTS,
                        follow ? IPWORKS_HTTP_REDIRECT_FOLLOW : IPWORKS_HTTP_REDIRECT_NEVER);
}

// A successful call whose error text still names a code in brackets counts as that code.
template <class T>
void GNIPWorksHTTPImp<T>::Check(int result)
{
    if (result == 0) {
        GString text;
        GetLastError(text);
        if (text.IsEmpty())
            return;
        if (Contains(UTF8(text).GetCString(), "Operation would block"))
            throw GNException(kGNErrWouldBlock);
        result = GNBracketedErrorCode(text);
        if (result == 0)
            return;
    }
    throw GNException(GNHTTPMessageIdForResult(result, kind_ == kCancelled));
}

template <class T>
void GNIPWorksHTTPImp<T>::BeginRequest(int32_t kind)
{
    kind_ = kind;
    kit_->ClearErrors();
}

template <class T>
GBuffer GNIPWorksHTTPImp<T>::URLBytes() const
{
    return UTF8(url_);
}

template <class T>
GBuffer GNIPWorksHTTPImp<T>::URLWithQuery() const
{
    GBuffer url = URLBytes();
    const GBuffer query = JoinFields(queryFields_);
    if (query.IsEmpty())
        return url;
    if (url.Find('?', 0) < 0)
        url.Append(kQueryStart);
    else if (url.IsEmpty() || url.GetBytes()[url.GetLength() - 1] != '&')
        url.Append(kQueryJoin);
    url.Append(query);
    return url;
}

template <class T>
void GNIPWorksHTTPImp<T>::ApplyProxy()
{
    if (proxyEnabled_) {
        kit_->SetInt(IPWORKS_HTTP_PROP_PROXY_PORT, proxyPort_);
        kit_->SetText(IPWORKS_HTTP_PROP_PROXY_SERVER, UTF8(proxyHost_));
        kit_->SetInt(IPWORKS_HTTP_PROP_AUTH_SCHEME, proxyAuthScheme_);
        kit_->SetText(IPWORKS_HTTP_PROP_PROXY_USER, UTF8(proxyUser_));
        kit_->SetText(IPWORKS_HTTP_PROP_PROXY_PASSWORD, UTF8(proxyPassword_));
        kit_->ApplyProxyOptions();
        return;
    }
    kit_->SetInt(IPWORKS_HTTP_PROP_PROXY_PORT, kDefaultProxyPort);
    kit_->SetText(IPWORKS_HTTP_PROP_PROXY_SERVER, "");
    kit_->SetInt(IPWORKS_HTTP_PROP_AUTH_SCHEME, 0);
    kit_->SetText(IPWORKS_HTTP_PROP_PROXY_USER, "");
    kit_->SetText(IPWORKS_HTTP_PROP_PROXY_PASSWORD, "");
}

template <class T>
int GNIPWorksHTTPImp<T>::ApplyAuthentication()
{
    return ApplyAuthenticationTo(*kit_, {IPWORKS_HTTP_PROP_AUTH_SCHEME, IPWORKS_HTTP_PROP_USER,
                                         IPWORKS_HTTP_PROP_PASSWORD, IPWORKS_HTTP_PROP_AUTHORIZATION});
}

template <class T>
void GNIPWorksHTTPImp<T>::ApplyCommonSettings(const GBuffer& url)
{
    kit_->SetText(IPWORKS_HTTP_PROP_URL, url);
    kit_->SetBytes(IPWORKS_HTTP_PROP_OTHER_HEADERS, otherHeaders_.GetBytes(), otherHeaders_.GetLength());
    kit_->SetInt(IPWORKS_HTTP_PROP_TIMEOUT, timeout_);
    ApplyProxy();
    Check(ApplyAuthentication());
    ApplyEncodeURL();
    kit_->ApplyVerificationSettings();
}

template <class T>
void GNIPWorksHTTPImp<T>::ApplyLocalFile()
{
    if (localFile_.IsEmpty())
        return;
    Check(kit_->SetText(IPWORKS_HTTP_PROP_LOCAL_FILE, UTF8(localFile_.GetNativePath())));
}

template <class T>
void GNIPWorksHTTPImp<T>::ApplyEncodeURL()
{
    kit_->Do(IPWORKS_HTTP_METHOD_CONFIG, encodeURL_ ? "EncodeURL=true" : "EncodeURL=false");
}

template <class T>
void GNIPWorksHTTPImp<T>::CollectBody(GBuffer& response)
{
    EmptyKeepingStorage(response);
    kit_->SetBodyTarget(localFile_.IsEmpty() ? &response : nullptr);
}

template <class T>
void GNIPWorksHTTPImp<T>::PreparePlainBody()
{
    Check(kit_->Do(IPWORKS_HTTP_METHOD_RESET, nullptr));
    const GBuffer form = JoinFields(formFields_);
    if (!body_.IsEmpty()) {
        kit_->SetBytes(IPWORKS_HTTP_PROP_CONTENT_TYPE, contentType_.GetBytes(), contentType_.GetLength());
        kit_->SetBytes(IPWORKS_HTTP_PROP_POST_DATA, body_.GetBytes(), body_.GetLength());
    } else if (!form.IsEmpty()) {
        static const char kFormType[] = "application/x-www-form-urlencoded";
        kit_->SetBytes(IPWORKS_HTTP_PROP_CONTENT_TYPE, kFormType, int(sizeof(kFormType) - 1));
        kit_->SetBytes(IPWORKS_HTTP_PROP_POST_DATA, form.GetBytes(), form.GetLength());
    }
    if (!fileFields_.IsEmpty())
        Check(kit_->SetText(IPWORKS_HTTP_PROP_ATTACHED_FILE, UTF8(fileFields_[0].path.GetNativePath())));
    else if (!fileFieldPaths_.IsEmpty())
        Check(kit_->SetText(IPWORKS_HTTP_PROP_ATTACHED_FILE, fileFieldPaths_[0].second));
    ApplyLocalFile();
    ApplyCommonSettings(URLBytes());
    kit_->ResetRedirectAllowance();
}

template <class T>
void GNIPWorksHTTPImp<T>::SendPlainBody(int method, GBuffer& response, GProgressDisplay* progress, bool raiseForStatus)
{
    PreparePlainBody();
    const GScopeExit links([this] { kit_->ClearRequestLinks(); });
    CollectBody(response);
    kit_->AttachProgress(progress);
    const int result = kit_->Do(method, URLBytes());
    if (raiseForStatus || result != IPWORKS_ERR_HTTP_STATUS)
        Check(result);
}

template <class T>
void GNIPWorksHTTPImp<T>::Put(GBuffer& response, GProgressDisplay* progress)
{
    BeginRequest(kPut);
    SendPlainBody(IPWORKS_HTTP_METHOD_PUT, response, progress, true);
}

template <class T>
void GNIPWorksHTTPImp<T>::Head(GProgressDisplay* progress)
{
    BeginRequest(kHead);
    Check(kit_->Do(IPWORKS_HTTP_METHOD_RESET, nullptr));
    const GBuffer url = URLWithQuery();
    ApplyCommonSettings(url);
    Check(kit_->SetText(IPWORKS_HTTP_PROP_LOCAL_FILE, ""));
    const GScopeExit links([this] { kit_->ClearRequestLinks(); });
    kit_->AttachProgress(progress);
    kit_->ResetRedirectAllowance();
    Check(kit_->Do(IPWORKS_HTTP_METHOD_HEAD, url));
}

template <class T>
void GNIPWorksHTTPImp<T>::Get(GBuffer& response, GProgressDisplay* progress)
{
    BeginRequest(kGet);
    Check(kit_->Do(IPWORKS_HTTP_METHOD_RESET, nullptr));
    // After the reset, which would put the kept length back to its default.
    kit_->SetInt64(IPWORKS_HTTP_PROP_TRANSFERRED_DATA_LIMIT, kKeptAnswerBytesOfGet);
    EmptyKeepingStorage(response);
    const GBuffer url = URLWithQuery();
    ApplyCommonSettings(url);
    const GScopeExit links([this] { kit_->ClearRequestLinks(); });
    if (resume_ && !localFile_.IsEmpty() && !resumeFolder_.IsEmpty()) {
        GetResumable(response, url, progress);
        return;
    }
    ApplyLocalFile();
    kit_->SetBodyTarget(localFile_.IsEmpty() ? &response : nullptr);
    kit_->AttachProgress(progress);
    kit_->ResetRedirectAllowance();
    Check(SendGet(url, response));
}

// The partial file and its record stay when the request fails, for the next GET of the URL.
template <class T>
void GNIPWorksHTTPImp<T>::GetResumable(GBuffer& response, const GBuffer& url, GProgressDisplay* progress)
{
    std::unique_ptr<GNIPWorksHTTPResumer> resumer(new GNIPWorksHTTPResumer(resumeFolder_, url));
    // Decided before any byte comes, as for a download straight into the file.
    GNLocalFilePlacement placement(localFile_);
    GHashTable<GBuffer, GBuffer> headers;
    if (resumer->IsRecordFound()) {
        kit_->ClearRequestLinks();
        kit_->ResetRedirectAllowance();
        CheckResumeAnswer(*resumer, kit_->Do(IPWORKS_HTTP_METHOD_HEAD, url));
        const int count = kit_->GetInt(IPWORKS_HTTP_PROP_HEADER_COUNT);
        for (int i = 0; i < count; ++i)
            headers.Set(GBuffer(kit_->GetText(IPWORKS_HTTP_PROP_HEADER_NAME, i)),
                        GBuffer(kit_->GetText(IPWORKS_HTTP_PROP_HEADER_VALUE, i)));
    }
    GBuffer range;
    if (!resumer->PrepareRequest(headers, range)) {
        resumer->Finish(placement);
        return;
    }
    Check(kit_->SetText(IPWORKS_HTTP_PROP_RANGE, range.GetCString()));
    kit_->AttachResumer(resumer.get());
    kit_->AttachProgress(progress);
    kit_->ResetRedirectAllowance();
    CheckResumeAnswer(*resumer, SendGet(url, response));
    // A cancel detached the resumer, so the partial file may lack the end even when the
    // components finished the request: it never reaches the destination.
    if (kind_ == kCancelled)
        throw GNException(kGNErrCanceled);
    // A success whose transfer never began brought nothing to put in place.
    if (!resumer->IsAnswerAccepted()) {
        resumer->Discard();
        throw GNException(kGNErrHTTPProtocol);
    }
    resumer->Finish(placement);
}

// An answer the components refused would be refused again at every later attempt over the same
// partial file: the next attempt starts over instead. A failed connection keeps what arrived.
template <class T>
void GNIPWorksHTTPImp<T>::CheckResumeAnswer(GNIPWorksHTTPResumer& resumer, int result)
{
    if (IsRefusedAnswer(result))
        resumer.Discard();
    Check(result);
}

// After a failed GET with nothing collected the buffer receives the component's kept answer, so
// that the caller can read an error body.
template <class T>
int GNIPWorksHTTPImp<T>::SendGet(const GBuffer& url, GBuffer& response)
{
    const int result = kit_->Do(IPWORKS_HTTP_METHOD_GET, url);
    if (result != 0 && response.IsEmpty()) {
        int length = 0;
        const void* kept = kit_->GetBytes(IPWORKS_HTTP_PROP_TRANSFERRED_DATA, length);
        if (kept && length > 0)
            response.Assign(kept, length);
    }
    return result;
}

template <class T>
void GNIPWorksHTTPImp<T>::Delete(GBuffer& response, GProgressDisplay* progress)
{
    BeginRequest(kDelete);
    Check(kit_->Do(IPWORKS_HTTP_METHOD_RESET, nullptr));
    ApplyLocalFile();
    const GScopeExit links([this] { kit_->ClearRequestLinks(); });
    CollectBody(response);
    kit_->AttachProgress(progress);
    ApplyCommonSettings(URLBytes());
    kit_->ResetRedirectAllowance();
    Check(kit_->Do(IPWORKS_HTTP_METHOD_DELETE, URLBytes()));
}

template <class T>
void GNIPWorksHTTPImp<T>::DownloadToFile(const GPathName& path, GProgressDisplay* progress)
{
    const GPathName kept = localFile_;
    localFile_ = path;
    GBuffer scratch;
    try {
        Get(scratch, progress);
    } catch (...) {
        localFile_ = kept;
        throw;
    }
    localFile_ = kept;
}

template <class T>
void GNIPWorksHTTPImp<T>::Cancel()
{
    kind_ = kCancelled;
    kit_->AttachResumer(nullptr);
    kit_->Do(IPWORKS_HTTP_METHOD_INTERRUPT, nullptr);
}

template <class T>
bool GNIPWorksHTTPImp<T>::GetStatus(GString& version, int32_t& code, GString& reason)
{
    return GNParseStatusLine(GBuffer(kit_->GetText(IPWORKS_HTTP_PROP_STATUS_LINE)), version, code, reason);
}

template <class T>
void GNIPWorksHTTPImp<T>::GetLastError(GString& text)
{
    text = GString(kit_->GetLastError(), GUTF8Encoding::GetInstance(), true);
}

template <class T>
void GNIPWorksHTTPImp<T>::GetErrors(GTable<GString>& errors)
{
    errors = kit_->GetErrors();
}

template <class T>
int32_t GNIPWorksHTTPImp<T>::GetResponseHeaderCount()
{
    return kit_->GetInt(IPWORKS_HTTP_PROP_HEADER_COUNT);
}

template <class T>
void GNIPWorksHTTPImp<T>::GetResponseHeaderName(int32_t index, GBuffer& out)
{
    if (index >= 0 && index < GetResponseHeaderCount())
        out = GBuffer(kit_->GetText(IPWORKS_HTTP_PROP_HEADER_NAME, index));
}

template <class T>
void GNIPWorksHTTPImp<T>::GetResponseHeaderValue(int32_t index, GBuffer& out)
{
    if (index >= 0 && index < GetResponseHeaderCount())
        out = GBuffer(kit_->GetText(IPWORKS_HTTP_PROP_HEADER_VALUE, index));
}

template <class T>
void GNIPWorksHTTPNoMimeImp<T>::Post(GBuffer& response, GProgressDisplay* progress)
{
    this->BeginRequest(GNIPWorksHTTPImp<T>::kPost);
    this->SendPlainBody(IPWORKS_HTTP_METHOD_POST, response, progress, false);
}

template class GNIPWorksHTTPImp<HTTP>;
template class GNIPWorksHTTPNoMimeImp<HTTP>;
