// Implements the user-message handler: messages posted from any thread are queued and run, oldest
// first, on the user-message tick, outside the queue lock so that they may post more.

#include "GUserMessageHandler.h"

#include <memory>

namespace {

GUserMessageHandler* instance = nullptr;

}  // namespace

GUserMessageHandler* GUserMessageHandler::GetInstance()
{
    return instance;
}

void GUserMessageHandler::SetInstance(GUserMessageHandler* handler)
{
    if (handler == instance)
        return;
    delete instance;
    instance = handler;
}

GUserMessageHandler::~GUserMessageHandler()
{
    GMutexHolder hold(queueMutex_);
    while (!queue_.IsEmpty()) {
        const int32_t last = queue_.Count() - 1;
        GUserMessage* message = queue_[last];
        queue_.RemoveAt(last);
        delete message;
    }
}

void GUserMessageHandler::Post(GUserMessage* message)
{
    if (!message)
        return;
    GMutexHolder hold(queueMutex_);
    try {
        queue_.Append(message);
    } catch (...) {
        delete message;
        throw;
    }
    if (!IsListening(kUserMessageTick))
        Listen(kUserMessageTick);
}

// Each message runs outside the queue lock, so it may post more; those run in this same call.
void GUserMessageHandler::Receive(uint32_t id, const GEmptyMessage&)
{
    if (id != kUserMessageTick)
        return;
    for (;;) {
        std::unique_ptr<GUserMessage> message;
        {
            GMutexHolder hold(queueMutex_);
            if (queue_.IsEmpty()) {
                StopListening(kUserMessageTick);
                return;
            }
            message.reset(queue_[0]);
            queue_.RemoveAt(0);
        }
        message->Execute();
    }
}
