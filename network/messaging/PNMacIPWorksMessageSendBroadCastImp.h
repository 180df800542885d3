#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "network/core/GNIPWorksComponent.h"
#include "network/messaging/PNMacMessageSendBroadCastImp.h"
#include "network/messaging/UDPPort.h"

// The message broadcaster over the UDP port component: broadcasts to 255.255.255.255 on its port
// and listens on the same port; while active, a polling task of its own lets the component deliver
// every waiting datagram at each wake-up, so that the socket's buffer never overflows while
// messages keep coming. The received messages, the subscriptions and the receive-own flag are
// shared by the process and reset when a broadcaster is destroyed.
class PNMacIPWorksMessageSendBroadCastImp : public GNIPWorksComponent<UDPPort>, public PNMacMessageSendBroadCastImp {
public:
    static constexpr int32_t kTickMs = 50;  // the polling task's wake-up interval, unless set
    static constexpr int32_t kMaxSubscriptions = 100;

    explicit PNMacIPWorksMessageSendBroadCastImp(uint16_t port);
    ~PNMacIPWorksMessageSendBroadCastImp() override;

    int32_t SetActive(bool active) override;
    bool Receive(GNetworkMessage& message, int32_t type, int32_t id) override;
    void Subscribe(int32_t type) override;
    void Unsubscribe(int32_t type) override;
    void Send(const GNetworkMessage& message) override;
    void SetReceiveOwnMessages(bool on) override;
    // The polling task's wake-up interval (at least 1 ms), from its next wake-up on.
    void SetTickInterval(int32_t milliseconds) { tickMs_ = milliseconds > 0 ? milliseconds : 1; }

protected:
    int FireDataIn(IPWorksUDPPortDataInEvent& event) override;

private:
    void Poll();
    void StopPolling();

    std::mutex kitMutex_;  // the component is used by the polling task and the owner's thread
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool stopRequested_ = false;
    std::thread task_;
    bool active_ = false;
    std::atomic<int32_t> tickMs_{kTickMs};
};
