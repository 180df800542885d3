#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "network/messaging/GNetworkMessage.h"

// Received network messages kept by type and id until they are fetched, oldest first. The store
// takes no lock: its user serialises the calls.
class GNNetworkMessageStore {
public:
    static constexpr int32_t kMaxQueues = 100;          // type and id pairs
    static constexpr int32_t kMaxQueuedMessages = 100;  // per pair
    static constexpr size_t kMaxStoredBytes = 4 << 20;  // bodies and sender addresses in all

    // Keeps a copy; false when it was dropped (store, queue or byte budget full).
    bool Push(const GNetworkMessage& message);
    // Hands out and removes the oldest message of the pair; false when there is none.
    bool Pop(GNetworkMessage& message, int32_t type, int32_t id);
    // Removes every queue and message.
    void Clear();

    int32_t QueueCount() const { return static_cast<int32_t>(queues_.size()); }
    size_t StoredBytes() const { return storedBytes_; }

private:
    struct Queue {
        int32_t type;
        int32_t id;
        std::deque<GNetworkMessage> messages;
    };

    Queue* Find(int32_t type, int32_t id);

    // Queues in the order they were made; an emptied queue stays until the store is cleared.
    std::vector<Queue> queues_;
    size_t storedBytes_ = 0;
};

// The process-wide store of the message broadcaster.
GNNetworkMessageStore& GNGetNetworkMessageStore();
