#pragma once

#include "GNKitObject.h"
#include "IPWorksWebUpload.h"

struct WebUploadCalls {
    using Handle = IPWorksWebUpload;
    static constexpr auto Create = &IPWorks_WebUpload_Create;
    static constexpr auto Destroy = &IPWorks_WebUpload_Destroy;
    static constexpr auto Set = &IPWorks_WebUpload_Set;
    static constexpr auto Get = &IPWorks_WebUpload_Get;
    static constexpr auto Do = &IPWorks_WebUpload_Do;
    static constexpr auto LastError = &IPWorks_WebUpload_GetLastError;
};

// The network components' upload class: one component object with one virtual handler per event
// (each does nothing and returns 0 by default).
class WebUpload : public GNKitObject<WebUploadCalls> {
public:
    WebUpload();

    virtual int FireError(IPWorksWebUploadErrorEvent& event);
    virtual int FireRedirect(IPWorksWebUploadRedirectEvent& event);
    virtual int FireSSLServerAuthentication(IPWorksWebUploadSSLServerAuthenticationEvent& event);
    virtual int FireTransfer(IPWorksWebUploadTransferEvent& event);
    virtual int FireUploadProgress(IPWorksWebUploadUploadProgressEvent& event);
    // Events with ids above 10000, with the id less 10000.
    virtual int FireExtraEvent(int id, void* params);

    static int EventSink(void* context, int eventId, void* params);
};
