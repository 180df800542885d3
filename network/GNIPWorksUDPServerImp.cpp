// Implements the request/reply UDP server: listening (a new port rebinds), and the answer to each
// received message, sent back to its sender.
#include "GNIPWorksUDPServerImp.h"

GNIPWorksUDPServerImp::GNIPWorksUDPServerImp(GNUDPRequestHandler* handler) : handler_(handler)
{
}

// The component keeps its port while active, so a different port is taken by closing and binding
// again; the server then listens on the new port or, when that fails, not at all.
bool GNIPWorksUDPServerImp::Listen(int32_t port)
{
    if (GetInt(IPWORKS_UDPPORT_PROP_ACTIVE) != 0) {
        if (port == GetLocalPort())
            return true;
        Stop();
    }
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
