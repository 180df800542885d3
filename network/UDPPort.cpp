// Implements the UDP port component class: its event sink routes each event to its handler.
#include "UDPPort.h"

namespace {

const GNKitCalls<IPWorksUDPPort> kCalls = {
    &IPWorks_UDPPort_Create, &IPWorks_UDPPort_Destroy,      &IPWorks_UDPPort_Set,
    &IPWorks_UDPPort_Get,    &IPWorks_UDPPort_Do,           &IPWorks_UDPPort_GetLastError,
    &IPWorks_UDPPort_GetLastErrorCode,
};

}  // namespace

UDPPort::UDPPort() : GNKitObject<IPWorksUDPPort>(kCalls, &UDPPort::EventSink, this) {}

int UDPPort::EventSink(void* context, int eventId, void* params)
{
    UDPPort& port = *static_cast<UDPPort*>(context);
    if (eventId > IPWORKS_EXTRA_EVENT_BASE)
        return port.FireExtraEvent(eventId - IPWORKS_EXTRA_EVENT_BASE, params);
    if (!params)
        return 0;
    switch (eventId) {
    case IPWORKS_UDPPORT_EVENT_DATA_IN:
        return port.FireDataIn(*static_cast<IPWorksUDPPortDataInEvent*>(params));
    case IPWORKS_UDPPORT_EVENT_ERROR:
        return port.FireError(*static_cast<IPWorksUDPPortErrorEvent*>(params));
    case IPWORKS_UDPPORT_EVENT_READY_TO_SEND:
        return port.FireReadyToSend(params);
    }
    return 0;
}

int UDPPort::FireDataIn(IPWorksUDPPortDataInEvent&) { return 0; }
int UDPPort::FireError(IPWorksUDPPortErrorEvent&) { return 0; }
int UDPPort::FireReadyToSend(void*) { return 0; }
int UDPPort::FireExtraEvent(int, void*) { return 0; }
