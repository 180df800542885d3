// Declares a received inter-process message and the message queue each receiving process keeps
// in shared memory, with the queue's byte layout, which other processes rely on.

#pragma once

#include <cstdint>
#include <vector>

#include "base/core/GBuffer.h"
#include "GIPCName.h"
#include "GIPCSharedSegment.h"
#include "base/core/GNonCopyable.h"
#include "base/core/GSharedPtr.h"
#include "base/core/GTable.h"

// One inter-process message as received: sender, message id and payload bytes.
class GIPCMessage {
public:
    GIPCMessage() = default;
    GIPCMessage(int32_t senderId, int32_t messageId, const GBuffer& payload)
        : senderId_(senderId), messageId_(messageId), payload_(payload)
    {
    }

    // Refills the message in place and returns the payload's length bytes to be written; the
    // payload keeps its storage when it is large enough.
    char* Refill(int32_t senderId, int32_t messageId, int32_t length)
    {
        senderId_ = senderId;
        messageId_ = messageId;
        payload_.SetLength(length);
        return payload_.GetData();
    }

    int32_t GetSenderId() const { return senderId_; }
    int32_t GetMessageId() const { return messageId_; }
    const GBuffer& GetPayload() const { return payload_; }

private:
    int32_t senderId_ = 0;
    int32_t messageId_ = 0;
    GBuffer payload_;
};

using GIPCMessageTable = GTable<GSharedPtr<GIPCMessage>>;

// Messages taken out of a queue. The slots are kept from one read to the next, so a reader that
// reuses its batch allocates nothing per message once the slots have grown.
class GIPCMessageBatch : private GNonCopyable {
public:
    int32_t Count() const { return count_; }
    const GIPCMessage& operator[](int32_t index) const { return slots_[size_t(index)]; }
    void Clear() { count_ = 0; }
    GIPCMessage& Add();  // the next slot, holding whatever it held before

private:
    std::vector<GIPCMessage> slots_;
    int32_t count_ = 0;
};

// A receiving process's message queue: a shared segment "P<pid>MQ<queue id>" of 32768 data bytes
// holding {version 1, end}, then one record per message. For a payload of L bytes a record is
// {valid 1, L + 12, sender, message id, L, payload}.
class GIPCMessageQueue : private GNonCopyable {
public:
    static constexpr int32_t kDataSize = 32768;
    static constexpr int32_t kRecordOverhead = 20;  // a record takes its payload length + 20 bytes
    static constexpr int32_t kMaxPayload = kDataSize - 8 - kRecordOverhead;

    static GIPCName MakeName(int32_t pid, int32_t queueId);  // kErrShmInvalidName for negative numbers
    // Removes the queue objects (data and lock) whose name carries the id of a process that no
    // longer runs, whatever the registry lists: a killed receiver leaves them behind.
    static void RemoveQueuesOfDeadProcesses();

    // Opens another process's queue: kErrShmCannotOpen when it has none, kErrIPCUnknownVersion for
    // another version.
    GIPCMessageQueue(int32_t sessionId, int32_t pid, int32_t queueId);
    // The receiving process's own queue, created empty when it does not exist.
    GIPCMessageQueue(int32_t sessionId, int32_t pid, int32_t queueId, bool& created);

    // Append one record; false when it does not fit or on any error (the queue is then unchanged).
    bool PostFrom(int32_t senderPid, int32_t messageId, const GBuffer& payload);
    bool Post(int32_t messageId, const GBuffer& payload);  // from the own process
    // True without writing when a valid record with the same id and payload is queued already.
    bool PostUnique(int32_t senderPid, int32_t messageId, const GBuffer& payload);
    bool PostUnique(int32_t messageId, const GBuffer& payload);
    bool Contains(int32_t messageId, const GBuffer& payload);

    // Takes every valid record out of the queue, in order, and leaves the queue empty. A damaged
    // record ends the read: the messages before it are kept and the rest is discarded.
    void ReadAll(GIPCMessageTable& out);
    // The same into a reused batch: one bounds-checked copy per record, under one hold of the lock.
    void TakeAll(GIPCMessageBatch& out);

private:
    void CheckVersion();
    template <class Visit>
    void WalkRecords(Visit visit);  // the caller holds the lock

    GIPCSharedSegment segment_;
};
