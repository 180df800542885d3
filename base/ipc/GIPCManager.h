// Declares the process's inter-process messaging hub, the receivers it hands messages to and the
// outgoing messages it posts on the idle tick.

#pragma once

#include <cstdint>

#include "base/core/GBuffer.h"
#include "base/core/GHashTable.h"
#include "GIPCMessageQueue.h"
#include "base/core/GNonCopyable.h"
#include "base/core/GSharedPtr.h"
#include "base/core/GSignal.h"
#include "base/core/GTable.h"

class GIPCRegistry;

// Receives the inter-process messages of the ids it is registered for.
class GIPCReceiver {
public:
    virtual ~GIPCReceiver() = default;
    virtual void Receive(const GIPCMessage& message) = 0;
};

// A message waiting to be posted into another process's queue.
struct GIPCOutgoingMessage {
    int32_t targetSessionId;
    int32_t targetProcessId;
    int32_t targetQueueId;
    int32_t messageId;
    GBuffer payload;
    bool unique;  // post only when no equal message (id and payload) is queued
};

// The process's hub of inter-process messaging. On every idle tick (signal 101) it posts the
// pending outgoing messages, then reads its own queue and hands each message to the receivers of
// its id. It listens to the tick while it has an own queue or pending messages.
class GIPCManager : private GNonCopyable, private GReceiver<GEmptyMessage> {
public:
    static void CreateInstance();   // counted; the first call makes the manager
    static void DestroyInstance();  // the call that balances the first deletes it
    static GIPCManager* GetInstance();

    GIPCManager();
    ~GIPCManager() override;

    // Sending: the message is posted on the next idle tick; a full target queue keeps it for the
    // tick after, a target without a queue drops it.
    void QueueOutgoing(const GIPCOutgoingMessage& message);
    int32_t GetPendingCount() const { return pending_.Count(); }
    using GReceiver<GEmptyMessage>::IsListening;
    void DeliverPending();

    // Receiving. The first receiver publishes this process in the registry and opens its own
    // queue; the last one to leave withdraws both (GIPCManagerRegistration.cpp). A failed first
    // registration leaves neither behind and passes its error on.
    void RegisterReceiver(int32_t messageId, GIPCReceiver* receiver);
    void UnregisterReceiver(int32_t messageId, GIPCReceiver* receiver);
    // The parts the registration is made of.
    void AddReceiver(int32_t messageId, GIPCReceiver* receiver);     // appended, even when present
    void RemoveReceiver(int32_t messageId, GIPCReceiver* receiver);  // its first occurrence
    bool HasReceivers() const { return receivers_.Count() > 0; }
    void AdoptRegistry(GIPCRegistry* registry);  // owned from now on; replaces (and deletes) the former
    GIPCRegistry* GetRegistry() const { return registry_; }
    void AdoptOwnQueue(GIPCMessageQueue* queue, int32_t queueId);  // owned; starts the ticks
    GIPCMessageQueue* GetOwnQueue() const { return ownQueue_; }
    int32_t GetOwnQueueId() const { return ownQueueId_; }
    // Deletes the registry (withdrawing this process's entries) and the own queue; the queue id
    // becomes 0.
    void CloseOwnQueue();
    void DispatchReceived();

private:
    using ReceiverTable = GTable<GIPCReceiver*>;

    void Receive(uint32_t id, const GEmptyMessage& message) override;
    void UpdateListening();
    void DeleteQueueAndRegistry();
    void HandToReceivers(const GIPCMessage& message);

    GIPCMessageQueue* ownQueue_ = nullptr;  // owned
    GIPCRegistry* registry_ = nullptr;      // owned
    int32_t ownQueueId_ = 0;
    GIPCMessageBatch received_;  // the last tick's messages, kept for their storage
    bool dispatching_ = false;
    GTable<GSharedPtr<GIPCOutgoingMessage>> pending_;  // oldest first
    // Tables are held by pointer so that a walk over one survives the map growing meanwhile.
    GHashTable<int32_t, ReceiverTable*> receivers_;
};
