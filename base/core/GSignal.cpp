// Implements signals, receivers and the signal registry. A receiver destroyed on another thread
// waits until calls to it that are running have ended, so it is never called after it is gone.

#include "GSignal.h"

#include <pthread.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "GHashTable.h"

namespace {

using Signal = GSignal<GEmptyMessage>;
using Receiver = GReceiver<GEmptyMessage>;

// Releases a held mutex for the scope and takes it again on the way out.
class GMutexReleaser : private GNonCopyable {
public:
    explicit GMutexReleaser(GMutex& mutex) : mutex_(mutex) { mutex_.Unlock(); }
    ~GMutexReleaser() { mutex_.Lock(); }

private:
    GMutex& mutex_;
};

// The receivers that emissions are calling right now, so that a receiver destroyed on another
// thread can wait for those calls to end. Records live on the emitters' stacks.
class CallsInProgress : private GNonCopyable {
public:
    struct Call {
        const Receiver* receiver;
        pthread_t thread;
        Call* next;
    };

    void Enter(Call& call)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        call.next = head_;
        head_ = &call;
    }

    void Leave(Call& call)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        for (Call** link = &head_; *link; link = &(*link)->next) {
            if (*link == &call) {
                *link = call.next;
                break;
            }
        }
        left_.notify_all();
    }

    // Calls on the waiting thread itself are up its own stack and cannot be waited for.
    void WaitForOtherThreads(const Receiver* receiver)
    {
        const pthread_t self = pthread_self();
        std::unique_lock<std::mutex> hold(mutex_);
        left_.wait(hold, [&] { return !IsCalledElsewhere(receiver, self); });
    }

private:
    bool IsCalledElsewhere(const Receiver* receiver, pthread_t self) const
    {
        for (const Call* call = head_; call; call = call->next) {
            if (call->receiver == receiver && !pthread_equal(call->thread, self))
                return true;
        }
        return false;
    }

    std::mutex mutex_;
    std::condition_variable left_;
    Call* head_ = nullptr;
};

// One receiver's call, recorded for its whole duration.
class ReceiverCall : private GNonCopyable {
public:
    ReceiverCall(CallsInProgress& calls, const Receiver* receiver)
        : calls_(calls), call_{receiver, pthread_self(), nullptr}
    {
        calls_.Enter(call_);
    }
    ~ReceiverCall() { calls_.Leave(call_); }

private:
    CallsInProgress& calls_;
    CallsInProgress::Call call_;
};

struct RegistryState {
    GMutex mutex;                                                                   // guards signals and delayedQueue
    GHashTable<uint32_t, Signal*> signals;                                          // owns the signals
    GTable<GDelayedMessageBase*>* delayedQueue = new GTable<GDelayedMessageBase*>;  // owns the messages
    CallsInProgress calls;
};

// Never destroyed, so that receivers destroyed while the program ends still find it.
RegistryState& Registry()
{
    static RegistryState* const state = new RegistryState;
    return *state;
}

// Made when the program is loaded, before any thread can race for it.
[[maybe_unused]] RegistryState& loadTimeRegistry = Registry();

void DeleteQueuedMessages(GTable<GDelayedMessageBase*>& queue)
{
    while (!queue.IsEmpty()) {
        const int32_t last = queue.Count() - 1;
        GDelayedMessageBase* message = queue[last];
        queue.RemoveAt(last);
        delete message;
    }
}

}  // namespace

// ---- GSignal ----

void GSignal<GEmptyMessage>::Emit(const GEmptyMessage& message)
{
    GMutexHolder serialise(emitMutex_);
    CallEach(receivers_, message);
    GMutexHolder hold(mutex_);
    if (!delayedReceivers_.IsEmpty())
        GSignalRegistry::QueueDelayed(new GDelayedMessage<GEmptyMessage>(message, this));
}

void GSignal<GEmptyMessage>::DeliverDelayed(const GEmptyMessage& message)
{
    GMutexHolder serialise(emitMutex_);
    CallEach(delayedReceivers_, message);
}

// The table lock is released while each receiver runs, so that a receiver's own lock and this one
// are never waited for in opposite orders by two threads. The live iterator, only touched under
// the table lock, still sees every change made meanwhile: removed receivers not yet reached are
// skipped, appended ones are reached, removing the current one skips nothing.
void GSignal<GEmptyMessage>::CallEach(GTable<Receiver*>& table, const GEmptyMessage& message)
{
    GMutexHolder hold(mutex_);
    for (GTableIterator<Receiver*> it(table); it.Next();) {
        Receiver* receiver = it.Current();
        ReceiverCall call(Registry().calls, receiver);
        GMutexReleaser unlocked(mutex_);
        receiver->Receive(id_, message);
    }
}

void GSignal<GEmptyMessage>::Attach(Receiver* receiver)
{
    GMutexHolder hold(mutex_);
    receivers_.Append(receiver);
}

void GSignal<GEmptyMessage>::Detach(Receiver* receiver)
{
    GMutexHolder hold(mutex_);
    receivers_.Remove(receiver);
}

// ---- GReceiver ----

GReceiver<GEmptyMessage>::~GReceiver()
{
    {
        GMutexHolder hold(mutex_);
        closing_ = true;
        for (int id : listenIds_)
            DetachFrom(id);
        listenIds_.Clear();
    }
    // Outside our lock: a call still running elsewhere may take it.
    Registry().calls.WaitForOtherThreads(this);
}

void GReceiver<GEmptyMessage>::Listen(int id)
{
    GMutexHolder hold(mutex_);
    if (closing_)
        return;
    listenIds_.Append(id);
    GSignalRegistry::GetOrCreate(id)->Attach(this);
}

void GReceiver<GEmptyMessage>::StopListening(int id)
{
    GMutexHolder hold(mutex_);
    listenIds_.Remove(id);
    DetachFrom(id);
}

bool GReceiver<GEmptyMessage>::IsListening(int id)
{
    GMutexHolder hold(mutex_);
    return listenIds_.Find(id) >= 0;
}

void GReceiver<GEmptyMessage>::DetachFrom(int id)
{
    GSignalRegistry::GetOrCreate(id)->Detach(this);
}

// ---- GSignalRegistry ----

GSignal<GEmptyMessage>* GSignalRegistry::Find(uint32_t id)
{
    RegistryState& registry = Registry();
    GMutexHolder hold(registry.mutex);
    Signal** signal = registry.signals.Find(id);
    return signal ? *signal : nullptr;
}

void GSignalRegistry::Add(GSignal<GEmptyMessage>* signal)
{
    if (!signal)
        return;
    RegistryState& registry = Registry();
    GMutexHolder hold(registry.mutex);
    Signal** entry = registry.signals.Find(signal->GetId());
    Signal* displaced = entry ? *entry : nullptr;
    registry.signals.Set(signal->GetId(), signal);
    if (displaced != signal)
        delete displaced;
}

// Finding and making happen under one hold, so first uses on two threads make one signal.
GSignal<GEmptyMessage>* GSignalRegistry::GetOrCreate(int id)
{
    RegistryState& registry = Registry();
    GMutexHolder hold(registry.mutex);
    if (Signal* signal = Find(uint32_t(id)))
        return signal;
    auto signal = std::make_unique<Signal>(uint32_t(id));
    Add(signal.get());
    return signal.release();  // the registry owns it now
}

void GSignalRegistry::CreateQueue()
{
    RegistryState& registry = Registry();
    GMutexHolder hold(registry.mutex);
    if (!registry.delayedQueue)
        registry.delayedQueue = new GTable<GDelayedMessageBase*>;
}

void GSignalRegistry::QueueDelayed(GDelayedMessageBase* message)
{
    std::unique_ptr<GDelayedMessageBase> owned(message);  // dropped unless a queue takes it
    RegistryState& registry = Registry();
    GMutexHolder hold(registry.mutex);
    if (registry.delayedQueue) {
        registry.delayedQueue->Append(message);
        owned.release();
    }
}

void GSignalRegistry::Shutdown()
{
    RegistryState& registry = Registry();
    GMutexHolder hold(registry.mutex);
    if (registry.delayedQueue) {
        DeleteQueuedMessages(*registry.delayedQueue);
        delete registry.delayedQueue;
        registry.delayedQueue = nullptr;
    }
    for (auto& slot : registry.signals)
        delete slot.value;
    registry.signals.Clear();
}
