#pragma once

#include "network/messaging/GNetworkMessage.h"
#include "base/core/GNonCopyable.h"

// Answers the requests a UDP server receives: fills the reply and returns true to send it.
class GNUDPRequestHandler {
public:
    virtual ~GNUDPRequestHandler() = default;
    virtual bool HandleRequest(const GNetworkMessage& request, GNetworkMessage& reply) = 0;
};

// A request/reply UDP server: hands every message it receives to its handler and sends the reply
// back to the sender from the port it listens on. Events run inside ProcessEvents.
class GNUDPServerImp : private GNonCopyable {
public:
    virtual ~GNUDPServerImp() = default;
    // Listens on the port (0: any free port); on an active server a different port rebinds.
    // True when listening.
    virtual bool Listen(int32_t port) = 0;
    virtual void Stop() = 0;
    virtual void ProcessEvents() = 0;
};
