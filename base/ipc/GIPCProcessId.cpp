// Implements the cached process id of the inter-process classes: every lock, post and attach
// names its process, and asking the kernel each time cost more than the rest of the work.

#include "GIPCProcessId.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<int32_t> cachedId{0};

// A forked child has an id of its own; the handler runs in the child before fork returns there.
void RefreshInChild()
{
    cachedId.store(int32_t(getpid()), std::memory_order_relaxed);
}

int32_t ReadAndWatchForks()
{
    static const bool registered = pthread_atfork(nullptr, nullptr, RefreshInChild) == 0;
    (void)registered;
    const int32_t id = int32_t(getpid());
    cachedId.store(id, std::memory_order_relaxed);
    return id;
}

}  // namespace

int32_t GIPCOwnProcessId()
{
    const int32_t id = cachedId.load(std::memory_order_relaxed);
    return id != 0 ? id : ReadAndWatchForks();
}
