#pragma once

#include "network/core/internal/GNKitObject.h"
#include "compat/ipworks/IPWorksUDPPort.h"

// The network components' UDP port class: one component object with one virtual handler per event
// (each does nothing and returns 0 by default).
class UDPPort : public GNKitObject<IPWorksUDPPort> {
public:
    UDPPort();

    virtual int FireDataIn(IPWorksUDPPortDataInEvent& event);
    virtual int FireError(IPWorksUDPPortErrorEvent& event);
    virtual int FireReadyToSend(void* params);
    virtual int FireExtraEvent(int id, void* params);

    static int EventSink(void* context, int eventId, void* params);
};
