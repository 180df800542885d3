#pragma once

#include <atomic>
#include <cstdint>

#include "network/http/GNHTTPImp.h"
#include "base/text/GUTF8Encoding.h"

class GNIPWorksDepHTTPImp;
class GNIPWorksHTTPResumer;

// The HTTP client over one HTTP component that it owns: keeps every request setting, turns each
// request into the component's property settings and one method call, and every component result
// into a GNException through the HTTP error map. The variants supply the POST.
template <class T>
class GNIPWorksHTTPImp : public GNHTTPImp {
public:
    // Request kinds; 0 before the first request.
    enum : int32_t { kNoRequest = 0, kPost = 1, kPut = 2, kHead = 3, kGet = 4, kDelete = 5, kCancelled = 6 };

    explicit GNIPWorksHTTPImp(GNIPWorksDepHTTPImp* kit);  // takes ownership
    ~GNIPWorksHTTPImp() override;
    GNIPWorksHTTPImp(const GNIPWorksHTTPImp&) = delete;
    GNIPWorksHTTPImp& operator=(const GNIPWorksHTTPImp&) = delete;

    void SetURL(const GString& url) override { url_ = url; }
    void SetTimeout(int32_t seconds) override { timeout_ = seconds; }
    int32_t GetTimeout() override { return timeout_; }
    void SetAuthentication(int32_t scheme, const GBuffer& authorization) override;
    void SetUser(const GString& user) override { user_ = user; }
    void SetPassword(const GString& password) override { password_ = password; }
    void SetFileFields(const GTable<GNFileField>& fields) override { fileFields_ = fields; }
    void SetFileFieldPaths(const GTable<GBufferPair>& fields) override { fileFieldPaths_ = fields; }
    void SetFormFields(const GTable<GBufferPair>& fields) override { formFields_ = fields; }
    void SetRequestBody(const GBuffer& body, const GBuffer& contentType) override;
    void ClearRequestData() override;

    void Put(GBuffer& response, GProgressDisplay* progress) override;
    void Head(GProgressDisplay* progress) override;
    void Get(GBuffer& response, GProgressDisplay* progress) override;
    void Delete(GBuffer& response, GProgressDisplay* progress) override;

    bool GetStatus(GString& version, int32_t& code, GString& reason) override;
    void GetLastError(GString& text) override;
    void GetErrors(GTable<GString>& errors) override;

    void SetQueryFields(const GTable<GBufferPair>& fields) override { queryFields_ = fields; }
    void SetLocalFile(const GPathName& path) override { localFile_ = path; }
    void DownloadToFile(const GPathName& path, GProgressDisplay* progress) override;
    void Download(GBuffer& response, GProgressDisplay* progress) override { Get(response, progress); }
    void Cancel() override;

    int32_t GetResponseHeaderCount() override;
    void GetResponseHeaderName(int32_t index, GBuffer& out) override;
    void GetResponseHeaderValue(int32_t index, GBuffer& out) override;

    void SetOtherHeaders(const GBuffer& headers) override { otherHeaders_ = headers; }
    void GetOtherHeaders(GBuffer& out) override { out = otherHeaders_; }
    void SetResume(bool resume) override { resume_ = resume; }
    void SetResumeFolder(const GPathName& folder) override { resumeFolder_ = folder; }
    int32_t SetFollowRedirects(bool follow) override;
    void SetEncodeURL(bool encode) override { encodeURL_ = encode; }
    void SetProxy(bool enabled, const GString& host, int32_t port, const GString& user, const GString& password,
                  int32_t authScheme) override;

    void ApplyLocalFile() override;
    void ApplyEncodeURL() override;

    GNIPWorksDepHTTPImp& GetKitObject() { return *kit_; }

protected:
    // Raises the GNException the error map gives for a component result; returns for success.
    void Check(int result);
    void BeginRequest(int32_t kind);
    // Reset, body (or form text, or the first file field), local file and the common settings.
    void PreparePlainBody();
    // Runs a plain POST (method 9) or PUT (method 10); a 151 result raises only when asked.
    void SendPlainBody(int method, GBuffer& response, GProgressDisplay* progress, bool raiseForStatus);

    // The properties that carry the credentials on a component.
    struct CredentialProperties {
        int scheme;
        int user;
        int password;
        int authorization;
    };
    // Hands the stored scheme and the credentials it uses to a component; the first failing result,
    // else 0. A negative scheme counts as an unknown one.
    template <class Kit>
    int ApplyAuthenticationTo(Kit& kit, const CredentialProperties& properties);

    GBuffer URLBytes() const;
    GBuffer URLWithQuery() const;
    void ApplyProxy();

private:
    void ApplyCommonSettings(const GBuffer& url);
    int ApplyAuthentication();
    void CollectBody(GBuffer& response);
    void GetResumable(GBuffer& response, const GBuffer& url, GProgressDisplay* progress);
    // Check for a request of a resume; an answer refused also discards the resume's files.
    void CheckResumeAnswer(GNIPWorksHTTPResumer& resumer, int result);
    int SendGet(const GBuffer& url, GBuffer& response);

protected:
    GNIPWorksDepHTTPImp* kit_;
    GString url_;
    int32_t authScheme_ = 0;
    GBuffer authorization_;
    GString user_;
    GString password_;
    GBuffer otherHeaders_;
    GBuffer body_;
    GBuffer contentType_;
    bool proxyEnabled_ = false;
    GString proxyHost_;
    int32_t proxyPort_ = 8080;
    GString proxyUser_;
    GString proxyPassword_;
    int32_t proxyAuthScheme_ = 0;
    GTable<GBufferPair> queryFields_;
    GTable<GBufferPair> formFields_;
    GTable<GNFileField> fileFields_;
    GTable<GBufferPair> fileFieldPaths_;
    GPathName localFile_;
    std::atomic<int32_t> kind_{kNoRequest};  // Cancel may set it from another thread
    int32_t timeout_ = 60;
    bool resume_ = false;
    GPathName resumeFolder_;
    bool encodeURL_ = true;
};

// The plain variant: a POST sends the body, else the form text, else the first file field, and a
// response with an error status does not raise, so that the caller reads the status and body.
template <class T>
class GNIPWorksHTTPNoMimeImp : public GNIPWorksHTTPImp<T> {
public:
    using GNIPWorksHTTPImp<T>::GNIPWorksHTTPImp;
    void Post(GBuffer& response, GProgressDisplay* progress) override;
};

template <class T>
template <class Kit>
int GNIPWorksHTTPImp<T>::ApplyAuthenticationTo(Kit& kit, const CredentialProperties& properties)
{
    const uint32_t scheme = uint32_t(authScheme_);
    int result = kit.SetInt(properties.scheme, authScheme_);
    if (result != 0)
        return result;
    GUTF8Encoding* utf8 = GUTF8Encoding::GetInstance();
    if (scheme == 0 || scheme == 1 || scheme == 4 || scheme == 5) {
        result = kit.SetText(properties.user, user_.ToBuffer(utf8));
        if (result == 0)
            result = kit.SetText(properties.password, password_.ToBuffer(utf8));
    } else if (scheme == 2 || scheme == 6) {
        result = kit.SetText(properties.authorization, authorization_);
    }
    return result;
}

class HTTP;
extern template class GNIPWorksHTTPImp<HTTP>;
extern template class GNIPWorksHTTPNoMimeImp<HTTP>;
