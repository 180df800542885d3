// Declares the library's in-process signals: signals, receivers, delayed messages and the
// registry that finds a signal by its id. Receivers may come and go while a signal is emitted.

#pragma once

#include <cstdint>

#include "GMutex.h"
#include "GNonCopyable.h"
#include "GTable.h"

// The ids of the library's signals. The host program's main loop emits the two ticks.
enum GSignalId : uint32_t {
    kUserMessageTick = 100,
    kIdleTick = 101,
    kLowMemory = 102,  // emitted by the allocator's out-of-memory handler
};

// The message type of the library's signals; it carries nothing.
struct GEmptyMessage {};

template <class TMessage>
class GSignal;
template <class TMessage>
class GReceiver;
template <class TMessage>
class GDelayedMessage;

// What every signal has: its id and its locks.
class GSignalBase : private GNonCopyable {
public:
    explicit GSignalBase(uint32_t id) : id_(id) {}
    virtual ~GSignalBase() = default;

    uint32_t GetId() const { return id_; }

protected:
    uint32_t id_;
    GMutex mutex_;      // guards the receiver tables; never held while a receiver runs
    GMutex emitMutex_;  // held for a whole emission, so emissions of one signal never overlap
};

// An in-process signal: emitting it calls Receive on every receiver that listens to its id.
template <>
class GSignal<GEmptyMessage> : public GSignalBase {
public:
    explicit GSignal(uint32_t id) : GSignalBase(id) {}

    // Receivers may listen, stop listening, be destroyed or emit again while they are called;
    // an exception from a receiver skips the rest and reaches the emitter.
    void Emit(const GEmptyMessage& message);
    virtual void DeliverDelayed(const GEmptyMessage& message);

private:
    friend class GReceiver<GEmptyMessage>;
    using Receiver = GReceiver<GEmptyMessage>;

    void Attach(Receiver* receiver);
    void Detach(Receiver* receiver);
    void CallEach(GTable<Receiver*>& table, const GEmptyMessage& message);

    GTable<Receiver*> receivers_;         // in subscription order, once per Listen
    GTable<Receiver*> delayedReceivers_;  // served through the delayed-message queue
};

// A message waiting in the signal registry's delayed-message queue.
class GDelayedMessageBase : private GNonCopyable {
public:
    GDelayedMessageBase() = default;
    virtual ~GDelayedMessageBase() = default;
    virtual void Deliver() = 0;
};

// A delayed empty message for the delayed receivers of one signal.
template <>
class GDelayedMessage<GEmptyMessage> : public GDelayedMessageBase {
public:
    GDelayedMessage(const GEmptyMessage& message, GSignal<GEmptyMessage>* signal) : message_(message), signal_(signal)
    {
    }
    void Deliver() override { signal_->DeliverDelayed(message_); }

private:
    GEmptyMessage message_;
    GSignal<GEmptyMessage>* signal_;
};

// Base of everything that receives signals; detaches itself from every signal when destroyed.
// Copies are refused here, not through GNonCopyable, so subclasses may add GNonCopyable themselves.
template <>
class GReceiver<GEmptyMessage> {
public:
    GReceiver() = default;
    GReceiver(const GReceiver&) = delete;
    GReceiver& operator=(const GReceiver&) = delete;
    // Also waits until no other thread is still inside this receiver's Receive.
    virtual ~GReceiver();

    virtual void Receive(uint32_t id, const GEmptyMessage& message) = 0;
    virtual void Listen(int id);         // listening twice means being called twice
    virtual void StopListening(int id);  // drops one subscription
    bool IsListening(int id);

private:
    void DetachFrom(int id);

    GMutex mutex_;           // guards listenIds_ and closing_
    GTable<int> listenIds_;  // one entry per Listen, in order
    bool closing_ = false;   // set by the destructor: no new subscriptions
};

// The process-wide map from ids to signals, and the delayed-message queue. Exists from load time.
namespace GSignalRegistry {

GSignal<GEmptyMessage>* Find(uint32_t id);  // null when none
void Add(GSignal<GEmptyMessage>* signal);   // takes ownership; a signal it displaces is deleted
GSignal<GEmptyMessage>* GetOrCreate(int id);
void CreateQueue();                               // when there is none
void QueueDelayed(GDelayedMessageBase* message);  // takes ownership; deleted when there is no queue
void Shutdown();                                  // deletes queued messages undelivered, the queue and every signal

}  // namespace GSignalRegistry
