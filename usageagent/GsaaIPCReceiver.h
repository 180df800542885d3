// Declares the ids of the agent's inter-process messages and the receiver that acts on them.

#pragma once

#include <cstdint>

#include "base/ipc/GIPCManager.h"

// The ids of the agent's inter-process messages.
enum GsaaMessageId : int32_t {
    kTrackerInit = 10000,  // configuration dictionary: a new tracker replaces the current one
    kTrackerStart = 10001,
    kTrackerStop = 10002,
    kTrackerPrivacyMode = 10003,     // integer
    kTrackerEvent = 10004,           // text pair: category, event name
    kTrackerCustomProperty = 10005,  // text pair: index, value
    kAgentQuit = 10006,              // clears the run flag
};

// The agent's one receiver: decodes each message's payload and acts on the current tracker.
class GsaaIPCReceiver : public GIPCReceiver {
public:
    // Registers for 10000..10006 in order; when one fails, the ones made are withdrawn and the
    // error passes on.
    explicit GsaaIPCReceiver(bool* running);
    // Withdraws the registrations and deletes the current tracker; never throws.
    ~GsaaIPCReceiver() override;
    GsaaIPCReceiver(const GsaaIPCReceiver&) = delete;
    GsaaIPCReceiver& operator=(const GsaaIPCReceiver&) = delete;

    void Receive(const GIPCMessage& message) override;

private:
    void UnregisterFirst(int32_t count);

    bool* running_;  // not owned
};
