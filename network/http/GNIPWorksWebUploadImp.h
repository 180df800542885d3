#pragma once

#include <cstdint>

#include "base/core/GBuffer.h"
#include "network/http/GNIPWorksBaseWebUploadImp.h"
#include "network/http/internal/GNRequestEventHandlers.h"
#include "network/http/WebUpload.h"

class GNIPWorksDepHTTPImp;
class GProgressDisplay;

// The upload component of a multipart-posting HTTP client: its event handlers keep the error list,
// allow 10 redirects per upload, decide on the server certificate as the client's HTTP object
// does, collect the answer into the caller's buffer and move the caller's progress display.
class GNIPWorksWebUploadImp : public GNRequestEventHandlers<GNIPWorksBaseWebUploadImp<WebUpload>> {
public:
    int FireSSLServerAuthentication(IPWorksWebUploadSSLServerAuthenticationEvent& event) override;
    int FireTransfer(IPWorksWebUploadTransferEvent& event) override;
    int FireUploadProgress(IPWorksWebUploadUploadProgressEvent& event) override;

    // The HTTP object whose certificate settings the upload follows (not owned; null: only
    // certificates the verification accepts).
    void FollowCertificateSettingsOf(const GNIPWorksDepHTTPImp* http) { certificateSettings_ = http; }

    // Parts of the form, sent in the order added. A file goes under its kit path and is announced
    // by the name given.
    int AddFile(const GBuffer& fieldName, const GBuffer& kitPath, const GBuffer& fileName);
    int AddField(const GBuffer& name, const GBuffer& value);

    // Per-upload links, set before an upload and cleared after it.
    void SetBodyTarget(GBuffer* target) { bodyTarget_ = target; }
    void AttachProgress(GProgressDisplay* display);
    void ClearRequestLinks();

private:
    GBuffer* bodyTarget_ = nullptr;
    GProgressDisplay* progress_ = nullptr;
    int32_t progressBase_ = 0;
    const GNIPWorksDepHTTPImp* certificateSettings_ = nullptr;
};
