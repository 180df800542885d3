// Implements the messaging hub. On each idle tick it posts the waiting outgoing messages, then
// reads its own queue and hands each message to the receivers of its id. A message for a process
// that has no queue is dropped.

#include "GIPCManager.h"

#include "base/messages/GException.h"
#include "GIPCRegistry.h"
#include "GIPCProcessId.h"

namespace {

GIPCManager* instance = nullptr;
int32_t useCount = 0;

}  // namespace

void GIPCManager::CreateInstance()
{
    if (useCount++ == 0)
        instance = new GIPCManager;
}

void GIPCManager::DestroyInstance()
{
    if (useCount <= 0) {
        useCount = 0;
        return;
    }
    if (--useCount > 0)
        return;
    GIPCManager* manager = instance;
    instance = nullptr;
    delete manager;
}

GIPCManager* GIPCManager::GetInstance()
{
    return instance;
}

GIPCManager::GIPCManager() = default;

GIPCManager::~GIPCManager()
{
    // One last delivery and one last dispatch. Their errors are swallowed, because no exception
    // may leave a destructor.
    try {
        DeliverPending();
        if (ownQueue_)
            DispatchReceived();
    } catch (...) {
    }
    if (IsListening(kIdleTick))
        StopListening(kIdleTick);
    DeleteQueueAndRegistry();
    for (auto& slot : receivers_)
        delete slot.value;
}

void GIPCManager::Receive(uint32_t id, const GEmptyMessage&)
{
    if (id != kIdleTick)
        return;
    DeliverPending();
    if (ownQueue_)
        DispatchReceived();
    UpdateListening();
}

void GIPCManager::UpdateListening()
{
    const bool wanted = ownQueue_ != nullptr || !pending_.IsEmpty();
    if (wanted != IsListening(kIdleTick)) {
        if (wanted)
            Listen(kIdleTick);
        else
            StopListening(kIdleTick);
    }
}

void GIPCManager::QueueOutgoing(const GIPCOutgoingMessage& message)
{
    pending_.Append(GSharedPtr<GIPCOutgoingMessage>(new GIPCOutgoingMessage(message)));
    UpdateListening();
}

void GIPCManager::DeliverPending()
{
    if (pending_.IsEmpty())
        return;
    GTable<GSharedPtr<GIPCOutgoingMessage>> batch(pending_);
    pending_.Clear();
    const int32_t own = GIPCOwnProcessId();
    for (const GSharedPtr<GIPCOutgoingMessage>& message : batch) {
        try {
            GIPCMessageQueue target(message->targetSessionId, message->targetProcessId, message->targetQueueId);
            const bool posted = message->unique ? target.PostUnique(own, message->messageId, message->payload)
                                                : target.Post(message->messageId, message->payload);
            if (!posted)
                pending_.Append(message);  // the target queue is full: try again on the next tick
        } catch (const GException&) {
            // The target has no queue (any more): the message is dropped.
        }
    }
}

void GIPCManager::DispatchReceived()
{
    // The batch is reused from tick to tick, so a received message costs no allocation; a receiver
    // that dispatches again meanwhile gets a batch of its own.
    GIPCMessageBatch ownBatch;
    const bool nested = dispatching_;
    GIPCMessageBatch& batch = nested ? ownBatch : received_;
    dispatching_ = true;
    try {
        ownQueue_->TakeAll(batch);
        for (int32_t i = 0; i < batch.Count(); ++i)
            HandToReceivers(batch[i]);
    } catch (...) {
        dispatching_ = nested;
        throw;
    }
    dispatching_ = nested;
}

void GIPCManager::HandToReceivers(const GIPCMessage& message)
{
    ReceiverTable* const* table = receivers_.Find(message.GetMessageId());
    if (!table)
        return;
    // The live iterator follows removals and additions made by the receivers themselves and ends
    // when the id's table is destroyed.
    for (GTableIterator<GIPCReceiver*> it(**table); it.Next();)
        it.Current()->Receive(message);
}

void GIPCManager::AddReceiver(int32_t messageId, GIPCReceiver* receiver)
{
    ReceiverTable** table = receivers_.Find(messageId);
    if (!table) {
        receivers_.Set(messageId, new ReceiverTable);
        table = receivers_.Find(messageId);
    }
    (*table)->Append(receiver);
}

void GIPCManager::RemoveReceiver(int32_t messageId, GIPCReceiver* receiver)
{
    ReceiverTable** table = receivers_.Find(messageId);
    if (!table)
        return;
    ReceiverTable* receivers = *table;
    receivers->Remove(receiver);
    if (receivers->IsEmpty()) {
        receivers_.Remove(messageId);
        delete receivers;
    }
}

void GIPCManager::AdoptRegistry(GIPCRegistry* registry)
{
    if (registry != registry_)
        delete registry_;
    registry_ = registry;
}

void GIPCManager::AdoptOwnQueue(GIPCMessageQueue* queue, int32_t queueId)
{
    if (queue != ownQueue_)
        delete ownQueue_;
    ownQueue_ = queue;
    ownQueueId_ = queueId;
    UpdateListening();
}

void GIPCManager::CloseOwnQueue()
{
    DeleteQueueAndRegistry();
    UpdateListening();
}

// The registry first: its destructor withdraws this process's entries before the queue goes.
void GIPCManager::DeleteQueueAndRegistry()
{
    GIPCRegistry* registry = registry_;
    GIPCMessageQueue* queue = ownQueue_;
    registry_ = nullptr;
    ownQueue_ = nullptr;
    ownQueueId_ = 0;
    delete registry;
    delete queue;
}
