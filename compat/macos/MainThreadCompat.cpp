// Implements the main-thread facilities: thread and process ids (forgotten again in a forked
// child), and a pump through which other threads hand calls to the main thread and wait for them.
// Without an installed pump, a call runs at once on the calling thread.

#include "MainThreadCompat.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

namespace {

// A call handed to the main thread; it lives on the stack of the thread that waits for it.
struct HandedCall {
    MainThreadProcedure procedure;
    void* parameter;
    std::exception_ptr failure;
    bool done = false;
};

struct Pump {
    std::mutex mutex;
    std::condition_variable finished;
    bool installed = false;
    std::deque<HandedCall*> waiting;
};

// Never destroyed, so that calls made while the program ends still find it.
Pump& ThePump()
{
    static Pump* const pump = new Pump;
    return *pump;
}

// The ids are needed on every call handed through here, so each thread looks up its own id and
// the process's once and keeps them. A child made by fork() has new ids, so it forgets the kept
// ones.
std::atomic<pid_t> processId{0};
thread_local pid_t threadId = 0;

void ForgetIdsInChild()
{
    processId.store(0, std::memory_order_relaxed);
    threadId = 0;
}

void WatchForks()
{
    static const bool watching = pthread_atfork(nullptr, nullptr, &ForgetIdsInChild) == 0;
    (void)watching;
}

pid_t ProcessId()
{
    pid_t id = processId.load(std::memory_order_relaxed);
    if (id == 0) {
        WatchForks();
        id = getpid();
        processId.store(id, std::memory_order_relaxed);
    }
    return id;
}

pid_t CurrentThreadId()
{
    if (threadId == 0) {
        WatchForks();
        threadId = pid_t(syscall(SYS_gettid));
    }
    return threadId;
}

bool OnMainThread()
{
    return CurrentThreadId() == ProcessId();
}

void RunHandedCall(HandedCall& call)
{
    try {
        call.procedure(call.parameter);
    } catch (...) {
        // Handed back to the waiting thread: an exception must not end the main thread's loop.
        call.failure = std::current_exception();
    }
}

}  // namespace

MPTaskID MPCurrentTaskID()
{
    return reinterpret_cast<MPTaskID>(static_cast<intptr_t>(CurrentThreadId()));
}

bool MPTaskIsPreemptive(MPTaskID task)
{
    return reinterpret_cast<intptr_t>(task) != static_cast<intptr_t>(ProcessId());
}

void PerformOnMainThreadAndWait(MainThreadProcedure procedure, void* parameter)
{
    Pump& pump = ThePump();
    HandedCall call{procedure, parameter, nullptr};
    {
        std::unique_lock<std::mutex> lock(pump.mutex);
        if (pump.installed && !OnMainThread()) {
            pump.waiting.push_back(&call);
            pump.finished.wait(lock, [&call] { return call.done; });
            if (call.failure)
                std::rethrow_exception(call.failure);
            return;
        }
    }
    procedure(parameter);
}

bool MainThreadPumpInstall()
{
    if (!OnMainThread())
        return false;
    Pump& pump = ThePump();
    std::lock_guard<std::mutex> lock(pump.mutex);
    pump.installed = true;
    return true;
}

void MainThreadPumpRemove()
{
    if (!OnMainThread())
        return;
    Pump& pump = ThePump();
    {
        std::lock_guard<std::mutex> lock(pump.mutex);
        pump.installed = false;
    }
    MainThreadPumpRun();
}

int MainThreadPumpRun()
{
    if (!OnMainThread())
        return 0;
    Pump& pump = ThePump();
    std::deque<HandedCall*> calls;
    {
        std::lock_guard<std::mutex> lock(pump.mutex);
        calls.swap(pump.waiting);
    }
    for (HandedCall* call : calls) {
        RunHandedCall(*call);
        std::lock_guard<std::mutex> lock(pump.mutex);
        call->done = true;
        pump.finished.notify_all();
    }
    return int(calls.size());
}

int MainThreadPumpCompatWaiting()
{
    Pump& pump = ThePump();
    std::lock_guard<std::mutex> lock(pump.mutex);
    return int(pump.waiting.size());
}
