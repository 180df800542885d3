// Implements the upload component class: its event sink routes each event to its handler.
#include "network/http/WebUpload.h"

namespace {

const GNKitCalls<IPWorksWebUpload> kCalls = {
    &IPWorks_WebUpload_Create,
    &IPWorks_WebUpload_Destroy,
    &IPWorks_WebUpload_Set,
    &IPWorks_WebUpload_Get,
    &IPWorks_WebUpload_Do,
    &IPWorks_WebUpload_GetLastError,
    &IPWorks_WebUpload_GetLastErrorCode,
};

const GNKitEventRoute<WebUpload> kEventRoutes[] = {
    {IPWORKS_WEBUPLOAD_EVENT_ERROR, &GNKitCall<&WebUpload::FireError>},
    {IPWORKS_WEBUPLOAD_EVENT_REDIRECT, &GNKitCall<&WebUpload::FireRedirect>},
    {IPWORKS_WEBUPLOAD_EVENT_SSL_SERVER_AUTHENTICATION, &GNKitCall<&WebUpload::FireSSLServerAuthentication>},
    {IPWORKS_WEBUPLOAD_EVENT_TRANSFER, &GNKitCall<&WebUpload::FireTransfer>},
    {IPWORKS_WEBUPLOAD_EVENT_UPLOAD_PROGRESS, &GNKitCall<&WebUpload::FireUploadProgress>},
};

}  // namespace

WebUpload::WebUpload() : GNKitObject<IPWorksWebUpload>(kCalls, &WebUpload::EventSink, this)
{
}

int WebUpload::EventSink(void* context, int eventId, void* params)
{
    return GNRouteKitEvent(context, eventId, params, kEventRoutes);
}

int WebUpload::FireError(IPWorksWebUploadErrorEvent&)
{
    return 0;
}
int WebUpload::FireRedirect(IPWorksWebUploadRedirectEvent&)
{
    return 0;
}
int WebUpload::FireSSLServerAuthentication(IPWorksWebUploadSSLServerAuthenticationEvent&)
{
    return 0;
}
int WebUpload::FireTransfer(IPWorksWebUploadTransferEvent&)
{
    return 0;
}
int WebUpload::FireUploadProgress(IPWorksWebUploadUploadProgressEvent&)
{
    return 0;
}
int WebUpload::FireExtraEvent(int, void*)
{
    return 0;
}
