#include "MainThreadCompat.h"

#include <sys/syscall.h>
#include <unistd.h>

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

pid_t CurrentThreadId()
{
    return pid_t(syscall(SYS_gettid));
}

bool OnMainThread()
{
    return CurrentThreadId() == getpid();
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
    return reinterpret_cast<intptr_t>(task) != static_cast<intptr_t>(getpid());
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
