#pragma once

#include "GNKitObject.h"
#include "IPWorksUDPPort.h"

struct UDPPortCalls {
    using Handle = IPWorksUDPPort;
    static constexpr auto Create = &IPWorks_UDPPort_Create;
    static constexpr auto Destroy = &IPWorks_UDPPort_Destroy;
    static constexpr auto Set = &IPWorks_UDPPort_Set;
    static constexpr auto Get = &IPWorks_UDPPort_Get;
    static constexpr auto Do = &IPWorks_UDPPort_Do;
    static constexpr auto LastError = &IPWorks_UDPPort_GetLastError;
};

// The network components' UDP port class: one component object with one virtual handler per event
// (each does nothing and returns 0 by default).
class UDPPort : public GNKitObject<UDPPortCalls> {
public:
    UDPPort();

    virtual int FireDataIn(IPWorksUDPPortDataInEvent& event);
    virtual int FireError(IPWorksUDPPortErrorEvent& event);
    virtual int FireReadyToSend(void* params);
    virtual int FireExtraEvent(int id, void* params);

    static int EventSink(void* context, int eventId, void* params);
};
