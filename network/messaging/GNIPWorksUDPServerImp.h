#pragma once

#include "network/core/GNIPWorksComponent.h"
#include "network/messaging/GNUDPServerImp.h"
#include "network/messaging/UDPPort.h"

// The request/reply UDP server over the UDP port component.
class GNIPWorksUDPServerImp : public GNUDPServerImp, public GNIPWorksComponent<UDPPort> {
public:
    // The handler is not owned; null answers nothing.
    explicit GNIPWorksUDPServerImp(GNUDPRequestHandler* handler);

    bool Listen(int32_t port) override;
    void Stop() override;
    void ProcessEvents() override;
    // The bound local port while listening.
    int32_t GetLocalPort() { return GetInt(IPWORKS_UDPPORT_PROP_LOCAL_PORT); }

protected:
    int FireDataIn(IPWorksUDPPortDataInEvent& event) override;

private:
    GNUDPRequestHandler* handler_;
};
