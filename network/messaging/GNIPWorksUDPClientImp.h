#pragma once

#include "base/core/GBuffer.h"
#include "network/core/GNIPWorksComponent.h"
#include "network/messaging/GNUDPClientImp.h"
#include "network/messaging/UDPPort.h"

// The UDP client over the UDP port component.
class GNIPWorksUDPClientImp : public GNUDPClientImp, public GNIPWorksComponent<UDPPort> {
public:
    // The listener and the handler are not owned; either may be null.
    GNIPWorksUDPClientImp(GNUDPClientListener* listener, int32_t localPort, const GBuffer& remoteHost,
                          int32_t remotePort, GNUDPMessageHandler* handler);

    bool Activate() override;
    void Deactivate() override;
    bool IsActive() override;
    int32_t Send(const void* bytes, int32_t length) override;
    void ProcessEvents() override;
    // The bound local port while active.
    int32_t GetLocalPort() { return GetInt(IPWORKS_UDPPORT_PROP_LOCAL_PORT); }

    // How long the handler waits for the listener's busy flag to clear before it gives up
    // notifying (the received flag stays set), unless set.
    static constexpr int32_t kBusyWaitLimitMs = 5000;
    void SetBusyWaitLimit(int32_t milliseconds) { busyWaitLimitMs_ = milliseconds; }

protected:
    int FireDataIn(IPWorksUDPPortDataInEvent& event) override;

private:
    void SignalListener();

    GNUDPClientListener* listener_;
    GNUDPMessageHandler* handler_;
    int32_t busyWaitLimitMs_ = kBusyWaitLimitMs;
};
