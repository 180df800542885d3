// Declares posted user messages and the handler that runs them later on the user-message tick.

#pragma once

#include <cstdint>

#include "GMutex.h"
#include "GSignal.h"
#include "GTable.h"

// A piece of work posted to run later on the thread that emits the user-message tick.
class GUserMessage {
public:
    virtual void Execute() = 0;
    virtual ~GUserMessage() = default;
};

// Runs posted messages, oldest first, on the user-message tick; listens only while messages wait.
class GUserMessageHandler : private GReceiver<GEmptyMessage> {
public:
    static GUserMessageHandler* GetInstance();
    static void SetInstance(GUserMessageHandler* handler);  // deletes the one installed before

    GUserMessageHandler() = default;
    ~GUserMessageHandler() override;  // deletes waiting messages unrun

    void Post(GUserMessage* message);  // takes ownership; any thread

    void Receive(uint32_t id, const GEmptyMessage& message) override;
    using GReceiver<GEmptyMessage>::IsListening;

private:
    GMutex queueMutex_;
    GTable<GUserMessage*> queue_;  // oldest first; owned
};
