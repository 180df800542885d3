#pragma once

#include <cstdint>

#include "network/messaging/GNetworkMessage.h"

// The message broadcaster: sends network messages by UDP broadcast on one port and keeps the
// received messages of the subscribed types until they are fetched.
class PNMacMessageSendBroadCastImp {
public:
    virtual ~PNMacMessageSendBroadCastImp() = default;
    // Starts or stops listening; 0, or the component's result code (the state is then unchanged).
    virtual int32_t SetActive(bool active) = 0;
    // Hands out the oldest kept message of the type and id; false when there is none.
    virtual bool Receive(GNetworkMessage& message, int32_t type, int32_t id) = 0;
    // Keeps received messages of the type from now on (-1: every type); at most 100 subscriptions,
    // the same type may be subscribed more than once.
    virtual void Subscribe(int32_t type) = 0;
    // Removes one subscription of the type.
    virtual void Unsubscribe(int32_t type) = 0;
    virtual void Send(const GNetworkMessage& message) = 0;
    // Whether messages sent from this machine's own addresses are kept (false at the start).
    virtual void SetReceiveOwnMessages(bool on) = 0;
};
