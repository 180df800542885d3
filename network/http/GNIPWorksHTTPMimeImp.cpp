// Implements the multipart variant of the HTTP client: the POST through the upload component and
// the routing of status, errors, headers and cancel to the component of the last request.
#include "network/http/GNIPWorksHTTPMimeImp.h"

#include <cstring>
#include <memory>
#include <vector>

#include "base/core/GScopeExit.h"
#include "base/messages/GException.h"
#include "network/core/GNException.h"
#include "network/http/internal/GNHTTPStatusLine.h"
#include "network/http/GNIPWorksDepHTTPImp.h"
#include "network/http/GNIPWorksWebUploadImp.h"
#include "network/transfer/GNStagedLocalFile.h"
#include "base/text/GUTF8Encoding.h"

namespace {

using StagedFiles = std::vector<std::unique_ptr<GNStagedLocalFile>>;

GBuffer UTF8(const GString& text)
{
    return text.ToBuffer(GUTF8Encoding::GetInstance());
}

// The bytes after the last "/" of a path text.
GBuffer LastComponent(const GBuffer& path)
{
    return path.Substring(path.FindLast('/', path.GetLength() - 1) + 1, -1);
}

}  // namespace

template <class T, class U>
GNIPWorksHTTPMimeImp<T, U>::GNIPWorksHTTPMimeImp(GNIPWorksDepHTTPImp* kit, GNIPWorksWebUploadImp* upload)
    : GNIPWorksHTTPImp<T>(kit), upload_(upload)
{
    upload_->FollowCertificateSettingsOf(kit);
}

template <class T, class U>
GNIPWorksHTTPMimeImp<T, U>::~GNIPWorksHTTPMimeImp()
{
    delete upload_;
}

template <class T, class U>
typename GNIPWorksHTTPMimeImp<T, U>::Served GNIPWorksHTTPMimeImp<T, U>::ServedBy() const
{
    const int32_t kind = this->kind_;
    if (kind == GNIPWorksHTTPImp<T>::kPost)
        return Served::Upload;
    if (kind >= GNIPWorksHTTPImp<T>::kPut && kind <= GNIPWorksHTTPImp<T>::kDelete)
        return Served::HTTP;
    return Served::Nothing;
}

// Files go to the component under ASCII paths (staged copies for other paths), announced by their
// own names; the staged copies live until the upload has ended.
template <class T, class U>
void GNIPWorksHTTPMimeImp<T, U>::AddFileFields(StagedFiles& staged)
{
    auto addFile = [&](const GBuffer& field, const GPathName& path, const GBuffer& announced) {
        try {
            staged.push_back(std::make_unique<GNStagedLocalFile>(path, true));
        } catch (const GNException&) {
            throw;
        } catch (const GException&) {
            this->Check(IPWORKS_ERR_LOCAL_FILE);
        }
        this->Check(upload_->AddFile(field, GBuffer(staged.back()->GetKitPath()), announced));
    };
    for (int32_t i = 0; i < this->fileFields_.Count(); ++i)
        addFile(this->fileFields_[i].name, this->fileFields_[i].path, UTF8(this->fileFields_[i].path.GetName()));
    for (int32_t i = 0; i < this->fileFieldPaths_.Count(); ++i) {
        const GBuffer& text = this->fileFieldPaths_[i].second;
        // A path holding NUL names no file: the form refuses it whole, as it refuses a cut name.
        if (text.GetLength() > 0 && std::memchr(text.GetBytes(), '\0', size_t(text.GetLength())) != nullptr) {
            this->Check(upload_->AddFile(this->fileFieldPaths_[i].first, text, LastComponent(text)));
            continue;
        }
        addFile(this->fileFieldPaths_[i].first,
                GPathName(GString(text.GetBytes(), text.GetLength(), GUTF8Encoding::GetInstance(), true)),
                LastComponent(text));
    }
}

template <class T, class U>
void GNIPWorksHTTPMimeImp<T, U>::Post(GBuffer& response, GProgressDisplay* progress)
{
    this->kind_ = GNIPWorksHTTPImp<T>::kPost;
    upload_->ClearErrors();
    this->Check(upload_->Do(IPWORKS_WEBUPLOAD_METHOD_RESET));
    ApplyLocalFile();
    StagedFiles staged;
    AddFileFields(staged);
    for (int32_t i = 0; i < this->formFields_.Count(); ++i)
        this->Check(upload_->AddField(this->formFields_[i].first, this->formFields_[i].second));
    upload_->SetInt(IPWORKS_WEBUPLOAD_PROP_TIMEOUT, this->timeout_);
    const GScopeExit links([this] { upload_->ClearRequestLinks(); });
    response.SetLength(0);
    upload_->SetBodyTarget(this->localFile_.IsEmpty() ? &response : nullptr);
    upload_->AttachProgress(progress);
    ApplyEncodeURL();
    const GBuffer authorities = this->kit_->TrustedAuthoritiesSetting();
    if (!authorities.IsEmpty())
        upload_->Do(IPWORKS_WEBUPLOAD_METHOD_CONFIG, authorities.GetCString());
    upload_->ResetRedirectAllowance();
    upload_->SetText(IPWORKS_WEBUPLOAD_PROP_URL, this->URLBytes());
    upload_->SetBytes(IPWORKS_WEBUPLOAD_PROP_OTHER_HEADERS, this->otherHeaders_.GetBytes(),
                      this->otherHeaders_.GetLength());
    this->ApplyProxy();
    this->Check(
        this->ApplyAuthenticationTo(*upload_, {IPWORKS_WEBUPLOAD_PROP_AUTH_SCHEME, IPWORKS_WEBUPLOAD_PROP_USER,
                                               IPWORKS_WEBUPLOAD_PROP_PASSWORD, IPWORKS_WEBUPLOAD_PROP_AUTHORIZATION}));
    this->Check(upload_->Do(IPWORKS_WEBUPLOAD_METHOD_UPLOAD));
}

template <class T, class U>
bool GNIPWorksHTTPMimeImp<T, U>::GetStatus(GString& version, int32_t& code, GString& reason)
{
    switch (ServedBy()) {
    case Served::Upload:
        return GNParseStatusLine(GBuffer(upload_->GetText(IPWORKS_WEBUPLOAD_PROP_STATUS_LINE)), version, code, reason);
    case Served::HTTP:
        return GNIPWorksHTTPImp<T>::GetStatus(version, code, reason);
    case Served::Nothing:
        break;
    }
    return false;
}

template <class T, class U>
void GNIPWorksHTTPMimeImp<T, U>::GetLastError(GString& text)
{
    if (ServedBy() == Served::Upload)
        text = GString(upload_->GetLastError(), GUTF8Encoding::GetInstance(), true);
    else if (ServedBy() == Served::HTTP)
        GNIPWorksHTTPImp<T>::GetLastError(text);
}

template <class T, class U>
void GNIPWorksHTTPMimeImp<T, U>::GetErrors(GTable<GString>& errors)
{
    if (ServedBy() == Served::Upload)
        errors = upload_->GetErrors();
    else if (ServedBy() == Served::HTTP)
        GNIPWorksHTTPImp<T>::GetErrors(errors);
}

// The kind becomes "cancelled" first, so that the interrupted request's result maps to a cancel.
template <class T, class U>
void GNIPWorksHTTPMimeImp<T, U>::Cancel()
{
    const Served served = ServedBy();
    this->kind_ = GNIPWorksHTTPImp<T>::kCancelled;
    if (served == Served::Upload)
        upload_->Do(IPWORKS_WEBUPLOAD_METHOD_INTERRUPT);
    else if (served == Served::HTTP)
        GNIPWorksHTTPImp<T>::Cancel();
}

template <class T, class U>
int32_t GNIPWorksHTTPMimeImp<T, U>::GetResponseHeaderCount()
{
    switch (ServedBy()) {
    case Served::Upload:
        return upload_->GetInt(IPWORKS_WEBUPLOAD_PROP_HEADER_COUNT);
    case Served::HTTP:
        return GNIPWorksHTTPImp<T>::GetResponseHeaderCount();
    case Served::Nothing:
        break;
    }
    return 0;
}

template <class T, class U>
void GNIPWorksHTTPMimeImp<T, U>::GetHeader(int property, int32_t index, GBuffer& out)
{
    if (index >= 0 && index < GetResponseHeaderCount())
        out = GBuffer(upload_->GetText(property, index));
}

template <class T, class U>
void GNIPWorksHTTPMimeImp<T, U>::GetResponseHeaderName(int32_t index, GBuffer& out)
{
    if (ServedBy() == Served::Upload)
        GetHeader(IPWORKS_WEBUPLOAD_PROP_HEADER_NAME, index, out);
    else if (ServedBy() == Served::HTTP)
        GNIPWorksHTTPImp<T>::GetResponseHeaderName(index, out);
}

template <class T, class U>
void GNIPWorksHTTPMimeImp<T, U>::GetResponseHeaderValue(int32_t index, GBuffer& out)
{
    if (ServedBy() == Served::Upload)
        GetHeader(IPWORKS_WEBUPLOAD_PROP_HEADER_VALUE, index, out);
    else if (ServedBy() == Served::HTTP)
        GNIPWorksHTTPImp<T>::GetResponseHeaderValue(index, out);
}

template <class T, class U>
void GNIPWorksHTTPMimeImp<T, U>::ApplyLocalFile()
{
    if (ServedBy() == Served::HTTP) {
        GNIPWorksHTTPImp<T>::ApplyLocalFile();
        return;
    }
    if (ServedBy() == Served::Upload && !this->localFile_.IsEmpty())
        this->Check(upload_->SetText(IPWORKS_WEBUPLOAD_PROP_LOCAL_FILE, UTF8(this->localFile_.GetNativePath())));
}

template <class T, class U>
void GNIPWorksHTTPMimeImp<T, U>::ApplyEncodeURL()
{
    if (ServedBy() == Served::HTTP)
        GNIPWorksHTTPImp<T>::ApplyEncodeURL();
    else if (ServedBy() == Served::Upload)
        upload_->Do(IPWORKS_WEBUPLOAD_METHOD_CONFIG, this->encodeURL_ ? "EncodeURL=true" : "EncodeURL=false");
}

template class GNIPWorksHTTPMimeImp<HTTP, WebUpload>;
