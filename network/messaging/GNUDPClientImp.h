#pragma once

#include <atomic>

#include "network/messaging/GNetworkMessage.h"
#include "base/core/GNonCopyable.h"

// Takes the messages a UDP client receives; true when the message was taken.
class GNUDPMessageHandler {
public:
    virtual ~GNUDPMessageHandler() = default;
    virtual bool HandleMessage(const GNetworkMessage& message) = 0;
};

// Told when a UDP client has taken a message.
class GNUDPClientNotifier {
public:
    virtual ~GNUDPClientNotifier() = default;
    virtual void MessageReceived() = 0;
};

// What a UDP client signals when its handler took a message: the received flag is set, and the
// notifier is called once the busy flag is clear. Both flags may be changed from any thread.
struct GNUDPClientListener {
    std::atomic<bool> busy{false};
    std::atomic<bool> received{false};
    GNUDPClientNotifier* notifier = nullptr;
};

// A UDP client: sends raw datagrams to one remote host and port and hands every message it receives
// to its handler. Events run inside ProcessEvents, on the caller's thread.
class GNUDPClientImp : private GNonCopyable {
public:
    virtual ~GNUDPClientImp() = default;
    // Binds the local port; true when active.
    virtual bool Activate() = 0;
    virtual void Deactivate() = 0;
    virtual bool IsActive() = 0;
    // Sends the bytes as they are; 0 or the component's result code.
    virtual int32_t Send(const void* bytes, int32_t length) = 0;
    // Handles the datagrams waiting now.
    virtual void ProcessEvents() = 0;
};
