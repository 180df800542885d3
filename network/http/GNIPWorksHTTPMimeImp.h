#pragma once

#include <memory>
#include <vector>

#include "network/http/GNIPWorksHTTPImp.h"

class GNIPWorksWebUploadImp;
class GNStagedLocalFile;

// The multipart variant: a POST sends the file and form fields as a multipart form through the
// upload component it owns; status, errors, headers, cancel, the local file and URL encoding go to
// the component that served the last request.
template <class T, class U>
class GNIPWorksHTTPMimeImp : public GNIPWorksHTTPImp<T> {
public:
    // Takes ownership of both components.
    GNIPWorksHTTPMimeImp(GNIPWorksDepHTTPImp* kit, GNIPWorksWebUploadImp* upload);
    ~GNIPWorksHTTPMimeImp() override;

    void SetRequestBody(const GBuffer&, const GBuffer&) override {}  // the form is built from the fields
    void Post(GBuffer& response, GProgressDisplay* progress) override;

    bool GetStatus(GString& version, int32_t& code, GString& reason) override;
    void GetLastError(GString& text) override;
    void GetErrors(GTable<GString>& errors) override;
    void Cancel() override;
    int32_t GetResponseHeaderCount() override;
    void GetResponseHeaderName(int32_t index, GBuffer& out) override;
    void GetResponseHeaderValue(int32_t index, GBuffer& out) override;
    void ApplyLocalFile() override;
    void ApplyEncodeURL() override;

private:
    enum class Served { Nothing, Upload, HTTP };
    Served ServedBy() const;
    void AddFileFields(std::vector<std::unique_ptr<GNStagedLocalFile>>& staged);
    void GetHeader(int property, int32_t index, GBuffer& out);

    GNIPWorksWebUploadImp* upload_;
};

class HTTP;
class WebUpload;
extern template class GNIPWorksHTTPMimeImp<HTTP, WebUpload>;
