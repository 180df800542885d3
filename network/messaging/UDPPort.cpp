// Implements the UDP port component class: its event sink routes each event to its handler.
#include "network/messaging/UDPPort.h"

namespace {

const GNKitCalls<IPWorksUDPPort> kCalls = {
    &IPWorks_UDPPort_Create,
    &IPWorks_UDPPort_Destroy,
    &IPWorks_UDPPort_Set,
    &IPWorks_UDPPort_Get,
    &IPWorks_UDPPort_Do,
    &IPWorks_UDPPort_GetLastError,
    &IPWorks_UDPPort_GetLastErrorCode,
};

// The ready-to-send handler takes the record untyped.
int CallReadyToSend(UDPPort& port, void* params)
{
    return port.FireReadyToSend(params);
}

const GNKitEventRoute<UDPPort> kEventRoutes[] = {
    {IPWORKS_UDPPORT_EVENT_DATA_IN, &GNKitCall<&UDPPort::FireDataIn>},
    {IPWORKS_UDPPORT_EVENT_ERROR, &GNKitCall<&UDPPort::FireError>},
    {IPWORKS_UDPPORT_EVENT_READY_TO_SEND, &CallReadyToSend},
};

}  // namespace

UDPPort::UDPPort() : GNKitObject<IPWorksUDPPort>(kCalls, &UDPPort::EventSink, this)
{
}

int UDPPort::EventSink(void* context, int eventId, void* params)
{
    return GNRouteKitEvent(context, eventId, params, kEventRoutes);
}

int UDPPort::FireDataIn(IPWorksUDPPortDataInEvent&)
{
    return 0;
}
int UDPPort::FireError(IPWorksUDPPortErrorEvent&)
{
    return 0;
}
int UDPPort::FireReadyToSend(void*)
{
    return 0;
}
int UDPPort::FireExtraEvent(int, void*)
{
    return 0;
}
