// Implements the message broadcaster: activation with its polling task (asked to stop and joined,
// never terminated), sending, and the receiving side that drops own and unsubscribed messages and
// keeps the rest in the process-wide message store.
#include "network/messaging/PNMacIPWorksMessageSendBroadCastImp.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "network/messaging/GNNetworkConfiguration.h"
#include "network/messaging/GNNetworkMessageStore.h"

namespace {

constexpr char kBroadcastAddress[] = "255.255.255.255";
constexpr int32_t kEveryType = -1;

// The state the broadcasters of a process share. The region guards the store and the
// subscriptions between the polling task and the owner's thread.
std::mutex region;
std::vector<int32_t> subscriptions;
std::atomic<bool> receiveOwn{false};

bool IsSubscribed(int32_t type)
{
    return std::find_if(subscriptions.begin(), subscriptions.end(), [type](int32_t subscribed) {
               return subscribed == kEveryType || subscribed == type;
           }) != subscriptions.end();
}

// A sender address that does not read as dotted IPv4 is not one of ours.
bool IsOwnAddress(const char* sender)
{
    GNIPv4Address address = 0;
    return GNParseIPv4Address(sender, address) && GNNetworkConfiguration().IsLocalIPv4Address(address);
}

}  // namespace

PNMacIPWorksMessageSendBroadCastImp::PNMacIPWorksMessageSendBroadCastImp(uint16_t port)
{
    SetInt(IPWORKS_UDPPORT_PROP_LOCAL_PORT, port);
    SetInt(IPWORKS_UDPPORT_PROP_REMOTE_PORT, port);
    SetText(IPWORKS_UDPPORT_PROP_REMOTE_HOST, kBroadcastAddress);
}

PNMacIPWorksMessageSendBroadCastImp::~PNMacIPWorksMessageSendBroadCastImp()
{
    SetActive(false);
    receiveOwn = false;
    std::lock_guard<std::mutex> hold(region);
    GNGetNetworkMessageStore().Clear();
    subscriptions.clear();
}

int32_t PNMacIPWorksMessageSendBroadCastImp::SetActive(bool active)
{
    if (active == active_)
        return 0;
    if (!active) {
        // The task ends first, so that the port is never closed under a delivery.
        StopPolling();
        std::lock_guard<std::mutex> hold(kitMutex_);
        SetInt(IPWORKS_UDPPORT_PROP_ACTIVE, 0);
        active_ = false;
        return 0;
    }
    {
        std::lock_guard<std::mutex> hold(kitMutex_);
        const int result = SetInt(IPWORKS_UDPPORT_PROP_ACTIVE, 1);
        if (result != 0)
            return result;
    }
    active_ = true;
    stopRequested_ = false;
    task_ = std::thread(&PNMacIPWorksMessageSendBroadCastImp::Poll, this);
    return 0;
}

void PNMacIPWorksMessageSendBroadCastImp::StopPolling()
{
    {
        std::lock_guard<std::mutex> hold(stopMutex_);
        stopRequested_ = true;
    }
    stopSignal_.notify_all();
    if (task_.joinable())
        task_.join();
}

// Wakes every tick and lets the component deliver every datagram waiting then; the socket's buffer
// holds far more than one tick's worth, and the store's own caps bound what is kept. A stop request
// wakes it at once.
void PNMacIPWorksMessageSendBroadCastImp::Poll()
{
    std::unique_lock<std::mutex> stop(stopMutex_);
    while (!stopRequested_) {
        stop.unlock();
        {
            std::lock_guard<std::mutex> hold(kitMutex_);
            Do(IPWORKS_UDPPORT_METHOD_DO_EVENTS);
        }
        stop.lock();
        stopSignal_.wait_for(stop, std::chrono::milliseconds(tickMs_.load()), [this] { return stopRequested_; });
    }
}

int PNMacIPWorksMessageSendBroadCastImp::FireDataIn(IPWorksUDPPortDataInEvent& event)
{
    if (!receiveOwn && IsOwnAddress(event.sourceAddress))
        return 0;
    GNetworkMessage message;
    if (!GNParseNetworkMessage(event.datagram, event.datagramLength, event.sourceAddress, message))
        return 0;
    std::lock_guard<std::mutex> hold(region);
    if (IsSubscribed(message.GetType()))
        GNGetNetworkMessageStore().Push(message);
    return 0;
}

bool PNMacIPWorksMessageSendBroadCastImp::Receive(GNetworkMessage& message, int32_t type, int32_t id)
{
    std::lock_guard<std::mutex> hold(region);
    return GNGetNetworkMessageStore().Pop(message, type, id);
}

void PNMacIPWorksMessageSendBroadCastImp::Subscribe(int32_t type)
{
    std::lock_guard<std::mutex> hold(region);
    if (static_cast<int32_t>(subscriptions.size()) < kMaxSubscriptions)
        subscriptions.push_back(type);
}

void PNMacIPWorksMessageSendBroadCastImp::Unsubscribe(int32_t type)
{
    std::lock_guard<std::mutex> hold(region);
    const auto found = std::find(subscriptions.begin(), subscriptions.end(), type);
    if (found != subscriptions.end())
        subscriptions.erase(found);
}

void PNMacIPWorksMessageSendBroadCastImp::Send(const GNetworkMessage& message)
{
    int32_t length = 0;
    const std::unique_ptr<char[]> text = GNFormatNetworkMessage(message, length);
    std::lock_guard<std::mutex> hold(kitMutex_);
    Do(IPWORKS_UDPPORT_METHOD_SEND, text.get(), length);
}

void PNMacIPWorksMessageSendBroadCastImp::SetReceiveOwnMessages(bool on)
{
    receiveOwn = on;
}
