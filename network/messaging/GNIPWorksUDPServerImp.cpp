// Implements the request/reply UDP server: listening (a new port is bound before the old one is
// let go), and the answer to each received message, sent back to its sender.
#include "network/messaging/GNIPWorksUDPServerImp.h"

GNIPWorksUDPServerImp::GNIPWorksUDPServerImp(GNUDPRequestHandler* handler) : handler_(handler)
{
}

// While active, the component binds a new port before it lets the old one go, so a port that
// cannot be bound leaves the server listening where it was.
bool GNIPWorksUDPServerImp::Listen(int32_t port)
{
    if (GetInt(IPWORKS_UDPPORT_PROP_ACTIVE) != 0)
        return port == GetLocalPort() || SetInt(IPWORKS_UDPPORT_PROP_LOCAL_PORT, port) == 0;
    if (SetInt(IPWORKS_UDPPORT_PROP_LOCAL_PORT, port) != 0)
        return false;
    return SetInt(IPWORKS_UDPPORT_PROP_ACTIVE, 1) == 0;
}

void GNIPWorksUDPServerImp::Stop()
{
    if (GetInt(IPWORKS_UDPPORT_PROP_ACTIVE) != 0)
        SetInt(IPWORKS_UDPPORT_PROP_ACTIVE, 0);
}

void GNIPWorksUDPServerImp::ProcessEvents()
{
    Do(IPWORKS_UDPPORT_METHOD_DO_EVENTS);
}

int GNIPWorksUDPServerImp::FireDataIn(IPWorksUDPPortDataInEvent& event)
{
    GNetworkMessage request;
    if (!GNParseNetworkMessage(event.datagram, event.datagramLength, event.sourceAddress, request))
        return 0;
    GNetworkMessage reply;
    if (!handler_ || !handler_->HandleRequest(request, reply))
        return 0;
    SetText(IPWORKS_UDPPORT_PROP_REMOTE_HOST, event.sourceAddress);
    SetInt(IPWORKS_UDPPORT_PROP_REMOTE_PORT, event.sourcePort);
    int32_t length = 0;
    const std::unique_ptr<char[]> text = GNFormatNetworkMessage(reply, length);
    return SetBytes(IPWORKS_UDPPORT_PROP_DATA_TO_SEND, text.get(), length);
}
