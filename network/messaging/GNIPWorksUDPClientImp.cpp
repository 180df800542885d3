// Implements the UDP client: the port's settings, activation, sending, and the hand-over of each
// received message to the handler and the listener.
#include "network/messaging/GNIPWorksUDPClientImp.h"

#include "base/platform/GPlatformAnswers.h"

namespace {

constexpr int32_t kBusyPollMs = 50;

}  // namespace

GNIPWorksUDPClientImp::GNIPWorksUDPClientImp(GNUDPClientListener* listener, int32_t localPort,
                                             const GBuffer& remoteHost, int32_t remotePort,
                                             GNUDPMessageHandler* handler)
    : listener_(listener), handler_(handler)
{
    SetInt(IPWORKS_UDPPORT_PROP_LOCAL_PORT, localPort);
    SetText(IPWORKS_UDPPORT_PROP_REMOTE_HOST, remoteHost.GetCString());
    SetInt(IPWORKS_UDPPORT_PROP_REMOTE_PORT, remotePort);
    Do(IPWORKS_UDPPORT_METHOD_CONFIG, "ShareLocalPort=true");
}

bool GNIPWorksUDPClientImp::Activate()
{
    if (IsActive())
        return true;
    return SetInt(IPWORKS_UDPPORT_PROP_ACTIVE, 1) == 0;
}

void GNIPWorksUDPClientImp::Deactivate()
{
    if (IsActive())
        SetInt(IPWORKS_UDPPORT_PROP_ACTIVE, 0);
}

bool GNIPWorksUDPClientImp::IsActive()
{
    return GetInt(IPWORKS_UDPPORT_PROP_ACTIVE) != 0;
}

int32_t GNIPWorksUDPClientImp::Send(const void* bytes, int32_t length)
{
    return SetBytes(IPWORKS_UDPPORT_PROP_DATA_TO_SEND, bytes, length);
}

void GNIPWorksUDPClientImp::ProcessEvents()
{
    Do(IPWORKS_UDPPORT_METHOD_DO_EVENTS);
}

int GNIPWorksUDPClientImp::FireDataIn(IPWorksUDPPortDataInEvent& event)
{
    GNetworkMessage message;
    if (!GNParseNetworkMessage(event.datagram, event.datagramLength, event.sourceAddress, message))
        return 0;
    if (handler_ && handler_->HandleMessage(message))
        SignalListener();
    return 0;
}

// The wait for a busy listener is bounded, so that a listener that stays busy cannot hold the
// caller's thread for ever; the received flag tells it of the message all the same.
void GNIPWorksUDPClientImp::SignalListener()
{
    if (!listener_)
        return;
    listener_->received = true;
    for (int32_t waited = 0; listener_->busy; waited += kBusyPollMs) {
        if (waited >= busyWaitLimitMs_)
            return;
        GSleepMilliseconds(kBusyPollMs);
    }
    if (listener_->notifier)
        listener_->notifier->MessageReceived();
}
