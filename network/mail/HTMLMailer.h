#pragma once

#include "network/core/internal/GNKitObject.h"
#include "compat/ipworks/IPWorksHTMLMailer.h"

// The network components' mail class: one component object with one virtual handler per event
// (each does nothing and returns 0 by default) and typed property access.
class HTMLMailer : public GNKitObject<IPWorksHTMLMailer> {
public:
    HTMLMailer();  // throws GNException kGNErrInternal when the component cannot be made

    virtual int FireError(IPWorksMailerErrorEvent& event);
    virtual int FireProtocolTrail(IPWorksMailerPITrailEvent& event);
    virtual int FireSSLServerAuthentication(IPWorksMailerSSLServerAuthenticationEvent& event);
    virtual int FireTransfer(IPWorksMailerTransferEvent& event);
    // Events with ids above 10000, with the id less 10000.
    virtual int FireExtraEvent(int id, void* params);

    // The event sink handed to the component: calls the handler of the event's id.
    static int EventSink(void* context, int eventId, void* params);
};
