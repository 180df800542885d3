#pragma once

#include "network/core/internal/GNKitObject.h"
#include "compat/ipworks/IPWorksHTTP.h"

// The network components' HTTP class: one component object with one virtual handler per event the
// program may override (each does nothing and returns 0 by default) and typed property access.
class HTTP : public GNKitObject<IPWorksHTTP> {
public:
    HTTP();  // throws GNException kGNErrInternal when the component cannot be made

    // Event handlers in the order of the event ids; the records' out fields are written in place.
    virtual int FireConnected(IPWorksHTTPConnectedEvent& event);
    virtual int FireError(IPWorksHTTPErrorEvent& event);
    virtual int FireRedirect(IPWorksHTTPRedirectEvent& event);
    virtual int FireSSLServerAuthentication(IPWorksHTTPSSLServerAuthenticationEvent& event);
    virtual int FireStartTransfer(IPWorksHTTPStartTransferEvent& event);
    virtual int FireTransfer(IPWorksHTTPTransferEvent& event);
    // Events with ids above 10000, with the id less 10000.
    virtual int FireExtraEvent(int id, void* params);

    // The event sink handed to the component: calls the handler of the event's id.
    static int EventSink(void* context, int eventId, void* params);
};
