// Implements the out-of-memory policy. The new-handler gives back the reserve, announces low
// memory and compacts the pool allocator; a counter keeps it from running twice at once.

#include "GLowMemory.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "base/messages/GException.h"
#include "GPoolAllocator.h"
#include "GSignal.h"

namespace {

// Plain atomics, constant-initialised: the allocator may be made (and the handler installed)
// during static initialisation, before any other global of this file would be built.
std::atomic<char*> reserve{nullptr};
std::atomic<std::new_handler> previousHandler{nullptr};
std::atomic<int32_t> recursionCounter{1};  // 1: no run of the handler is active
std::once_flag installOnce;

// One run of the handler; gives the recursion counter back on every way out.
class HandlerRun {
public:
    HandlerRun() : first_(recursionCounter.fetch_sub(1) > 0) {}
    ~HandlerRun() { recursionCounter.fetch_add(1); }
    HandlerRun(const HandlerRun&) = delete;
    HandlerRun& operator=(const HandlerRun&) = delete;

    // False when another run, on this thread or another, is active.
    bool IsOnlyRun() const { return first_; }

private:
    const bool first_;
};

void ReleaseReserve()
{
    delete[] reserve.exchange(nullptr);
}

void TakeReserve()
{
    char* block = new char[GLowMemory::kReserveSize];
    delete[] reserve.exchange(block);
}

// True when the handler that was installed before ours lets the allocation be retried.
bool PreviousHandlerFreedMemory()
{
    const std::new_handler previous = previousHandler.load();
    if (!previous)
        return false;
    try {
        previous();
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

void GLowMemory::Install()
{
    std::call_once(installOnce, [] {
        TakeReserve();
        previousHandler.store(std::set_new_handler(NewHandler));
    });
}

// No lock is held here across the emission or the previous handler: the counter alone keeps a
// second run out, so threads that allocate meanwhile, or receivers of 102, never wait on us.
void GLowMemory::NewHandler()
{
    // Capturing an exception's context must not set off the low-memory steps.
    if (GIsCapturingExceptionContext())
        throw std::bad_alloc();
    HandlerRun run;
    if (!run.IsOnlyRun())
        throw GMemoryException();
    GPoolAllocator* allocator = GPoolAllocator::GetInstance();
    ReleaseReserve();
    GSignalRegistry::GetOrCreate(kLowMemory)->Emit(GEmptyMessage());
    allocator->Compact(-1);
    if (!PreviousHandlerFreedMemory())
        throw GMemoryException();
    TakeReserve();
}

bool GLowMemory::IsReserveHeld()
{
    return reserve.load() != nullptr;
}

std::new_handler GLowMemory::ReplacePreviousHandler(std::new_handler handler)
{
    return previousHandler.exchange(handler);
}
