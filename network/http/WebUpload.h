#pragma once

#include "network/core/internal/GNKitObject.h"
#include "compat/ipworks/IPWorksWebUpload.h"

// The network components' upload class: one component object with one virtual handler per event
// (each does nothing and returns 0 by default).
class WebUpload : public GNKitObject<IPWorksWebUpload> {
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
