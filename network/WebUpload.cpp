// Implements the upload component class: its event sink routes each event to its handler.
#include "WebUpload.h"

namespace {

const GNKitCalls<IPWorksWebUpload> kCalls = {
    &IPWorks_WebUpload_Create, &IPWorks_WebUpload_Destroy,      &IPWorks_WebUpload_Set,
    &IPWorks_WebUpload_Get,    &IPWorks_WebUpload_Do,           &IPWorks_WebUpload_GetLastError,
    &IPWorks_WebUpload_GetLastErrorCode,
};

}  // namespace

WebUpload::WebUpload() : GNKitObject<IPWorksWebUpload>(kCalls, &WebUpload::EventSink, this) {}

int WebUpload::EventSink(void* context, int eventId, void* params)
{
    WebUpload& upload = *static_cast<WebUpload*>(context);
    if (eventId > IPWORKS_EXTRA_EVENT_BASE)
        return upload.FireExtraEvent(eventId - IPWORKS_EXTRA_EVENT_BASE, params);
    if (!params)
        return 0;
    switch (eventId) {
    case IPWORKS_WEBUPLOAD_EVENT_ERROR:
        return upload.FireError(*static_cast<IPWorksWebUploadErrorEvent*>(params));
    case IPWORKS_WEBUPLOAD_EVENT_REDIRECT:
        return upload.FireRedirect(*static_cast<IPWorksWebUploadRedirectEvent*>(params));
    case IPWORKS_WEBUPLOAD_EVENT_SSL_SERVER_AUTHENTICATION:
        return upload.FireSSLServerAuthentication(*static_cast<IPWorksWebUploadSSLServerAuthenticationEvent*>(params));
    case IPWORKS_WEBUPLOAD_EVENT_TRANSFER:
        return upload.FireTransfer(*static_cast<IPWorksWebUploadTransferEvent*>(params));
    case IPWORKS_WEBUPLOAD_EVENT_UPLOAD_PROGRESS:
        return upload.FireUploadProgress(*static_cast<IPWorksWebUploadUploadProgressEvent*>(params));
    }
    return 0;
}

int WebUpload::FireError(IPWorksWebUploadErrorEvent&) { return 0; }
int WebUpload::FireRedirect(IPWorksWebUploadRedirectEvent&) { return 0; }
int WebUpload::FireSSLServerAuthentication(IPWorksWebUploadSSLServerAuthenticationEvent&) { return 0; }
int WebUpload::FireTransfer(IPWorksWebUploadTransferEvent&) { return 0; }
int WebUpload::FireUploadProgress(IPWorksWebUploadUploadProgressEvent&) { return 0; }
int WebUpload::FireExtraEvent(int, void*) { return 0; }
