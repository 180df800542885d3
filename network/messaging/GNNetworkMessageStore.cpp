// Implements the store of received network messages: one queue per type and id pair, bounded in
// queues, in messages per queue and in bytes kept in all.
#include "network/messaging/GNNetworkMessageStore.h"

namespace {

size_t BytesOf(const GNetworkMessage& message)
{
    return message.Body().size() + message.SenderAddress().size();
}

}  // namespace

GNNetworkMessageStore::Queue* GNNetworkMessageStore::Find(int32_t type, int32_t id)
{
    for (Queue& queue : queues_)
        if (queue.type == type && queue.id == id)
            return &queue;
    return nullptr;
}

bool GNNetworkMessageStore::Push(const GNetworkMessage& message)
{
    const size_t bytes = BytesOf(message);
    if (bytes > kMaxStoredBytes - storedBytes_)
        return false;
    Queue* queue = Find(message.GetType(), message.GetId());
    if (!queue) {
        if (QueueCount() >= kMaxQueues)
            return false;
        queues_.push_back(Queue{message.GetType(), message.GetId(), {}});
        queue = &queues_.back();
    }
    if (static_cast<int32_t>(queue->messages.size()) >= kMaxQueuedMessages)
        return false;
    queue->messages.push_back(message);
    storedBytes_ += bytes;
    return true;
}

bool GNNetworkMessageStore::Pop(GNetworkMessage& message, int32_t type, int32_t id)
{
    Queue* queue = Find(type, id);
    if (!queue || queue->messages.empty())
        return false;
    message = std::move(queue->messages.front());
    queue->messages.pop_front();
    storedBytes_ -= BytesOf(message);
    return true;
}

void GNNetworkMessageStore::Clear()
{
    queues_.clear();
    storedBytes_ = 0;
}

GNNetworkMessageStore& GNGetNetworkMessageStore()
{
    static GNNetworkMessageStore store;
    return store;
}
