#include "base/core/GLowMemory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "base/messages/GException.h"
#include "base/messages/GExceptionContext.h"
#include "base/core/GSignal.h"
#include "SingletonCaches.h"

#if defined(__SANITIZE_ADDRESS__)
#define LOW_MEMORY_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LOW_MEMORY_UNDER_ASAN 1
#endif
#endif

namespace {

using namespace singleton_caches;

// Counts emissions of the low-memory signal, notes whether the reserve was held then, and runs
// an optional action inside the emission.
class LowMemoryListener : public GReceiver<GEmptyMessage> {
public:
    LowMemoryListener() { Listen(kLowMemory); }

    void Receive(uint32_t, const GEmptyMessage&) override
    {
        ++calls;
        reserveHeldDuringEmission = GLowMemory::IsReserveHeld();
        if (action)
            action();
    }

    int calls = 0;
    bool reserveHeldDuringEmission = true;
    std::function<void()> action;
};

int previousCalls = 0;
void PreviousReturns()
{
    ++previousCalls;
}
void PreviousThrowsBadAlloc()
{
    ++previousCalls;
    throw std::bad_alloc();
}
void PreviousThrowsOther()
{
    ++previousCalls;
    throw std::runtime_error("other");
}

enum class Outcome { kRetried, kMemoryException, kOtherException };

Outcome RunHandler()
{
    try {
        GLowMemory::NewHandler();
        return Outcome::kRetried;
    } catch (const GMemoryException& e) {
        EXPECT_EQ(e.GetCode(), kErrOutOfMemory);
        return Outcome::kMemoryException;
    } catch (const std::runtime_error&) {
        return Outcome::kOtherException;
    }
}

class LowMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        GLowMemory::Install();  // normally done by the allocator's creation; only once either way
        saved_ = GLowMemory::ReplacePreviousHandler(nullptr);
        previousCalls = 0;
    }
    void TearDown() override { GLowMemory::ReplacePreviousHandler(saved_); }

    std::new_handler saved_ = nullptr;
};

TEST_F(LowMemory, InstalledAsTheProcessNewHandler)
{
    EXPECT_EQ(std::get_new_handler(), &GLowMemory::NewHandler);
}

TEST_F(LowMemory, ReleasesReserveAnnouncesCompactsAndChains)
{
    struct Case {
        const char* name;
        std::new_handler previous;
        Outcome outcome;
        bool reserveHeldAfter;
        int previousCalls;
    };
    const Case cases[] = {
        {"no previous handler", nullptr, Outcome::kMemoryException, false, 0},
        {"previous returns", PreviousReturns, Outcome::kRetried, true, 1},
        {"previous throws bad_alloc", PreviousThrowsBadAlloc, Outcome::kMemoryException, false, 1},
        {"previous throws another", PreviousThrowsOther, Outcome::kOtherException, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        previousCalls = 0;
        GLowMemory::ReplacePreviousHandler(c.previous);
        Seed(1200);  // more than an idle compaction would release
        LowMemoryListener listener;

        EXPECT_EQ(RunHandler(), c.outcome);
        EXPECT_EQ(listener.calls, 1);
        EXPECT_FALSE(listener.reserveHeldDuringEmission);
        EXPECT_EQ(CachedBlocks(), 0u);
        EXPECT_EQ(previousCalls, c.previousCalls);
        EXPECT_EQ(GLowMemory::IsReserveHeld(), c.reserveHeldAfter);
    }
}

// A second exhaustion while the handler runs, on its own thread or another, gives up at once;
// other threads still allocate and use the signal registry meanwhile, and the counter is given
// back afterwards.
TEST_F(LowMemory, SecondRunGivesUpAtOnceWhileOthersGoOn)
{
    LowMemoryListener listener;
    bool innerGaveUp = false;
    std::atomic<bool> otherThreadGaveUp{false};
    std::atomic<bool> otherThreadAllocated{false};
    listener.action = [&] {
        innerGaveUp = RunHandler() == Outcome::kMemoryException;
        std::thread other([&] {
            otherThreadGaveUp = RunHandler() == Outcome::kMemoryException;
            GPoolAllocator* allocator = GPoolAllocator::GetInstance();
            std::vector<void*> cells;
            for (size_t i = 0; i < 2 * GPoolAllocator::kPageSize / 8; ++i)  // needs new pages
                cells.push_back(allocator->Allocate(8));
            for (void* cell : cells)
                allocator->Free(cell, 8);
            LowMemoryListener late;  // attaches to the signal being emitted
            GSignalRegistry::GetOrCreate(7301)->Emit(GEmptyMessage());
            otherThreadAllocated = true;
        });
        other.join();
    };

    EXPECT_EQ(RunHandler(), Outcome::kMemoryException);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_TRUE(innerGaveUp);
    EXPECT_TRUE(otherThreadGaveUp);
    EXPECT_TRUE(otherThreadAllocated);

    listener.action = nullptr;
    GLowMemory::ReplacePreviousHandler(PreviousReturns);
    EXPECT_EQ(RunHandler(), Outcome::kRetried);  // the counter was given back
    EXPECT_EQ(listener.calls, 2);
    EXPECT_TRUE(GLowMemory::IsReserveHeld());
}

// Exit codes of the children that run out of memory.
enum ChildResult {
    kChildPassed = 0,
    kNoException = 1,
    kWrongSignalCount = 2,
    kWrongReserveState = 3,
    kNoLimit = 4,
    kContextKept = 5,
};

bool LimitAddressSpace()
{
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    const rlim_t limit = pages * size_t(sysconf(_SC_PAGESIZE)) + (64u << 20);
    const rlimit memoryLimit = {limit, limit};
    return pages != 0 && setrlimit(RLIMIT_AS, &memoryLimit) == 0;
}

ChildResult Check(const LowMemoryListener& listener, int calls, bool reserveHeld)
{
    if (listener.calls != calls)
        return kWrongSignalCount;
    return GLowMemory::IsReserveHeld() == reserveHeld ? kChildPassed : kWrongReserveState;
}

// An allocation the limit cannot serve ends in GMemoryException after signal 102.
ChildResult RunOutOfMemory()
{
    LowMemoryListener listener;
    if (!LimitAddressSpace())
        return kNoLimit;
    try {
        char* volatile block = new char[size_t(512) << 20];
        delete[] block;
        return kNoException;
    } catch (const GMemoryException&) {
    }
    return Check(listener, 1, false);
}

// An exception whose context capture runs out of memory gives up on the context at once: no
// signal, the reserve kept.
ChildResult CaptureContextOutOfMemory()
{
    LowMemoryListener listener;
    const GString path(std::string(100000, 'p').c_str());
    GExceptionContextScope scope(path);
    if (!LimitAddressSpace())
        return kNoLimit;
    std::vector<void*> blocks;
    blocks.reserve(1 << 20);
    for (size_t size = size_t(1) << 20; size >= 64; size /= 2) {
        while (void* p = std::malloc(size)) {
            if (blocks.size() == blocks.capacity()) {
                std::free(p);
                break;
            }
            blocks.push_back(p);
        }
    }
    const GSimpleException made(kErrInvalidPath);
    for (void* p : blocks)
        std::free(p);
    // With its context the full text would hold the long path.
    const bool contextKept = made.GetFullText().GetBuffer().GetLength() >= 100000;
    if (contextKept)
        return kContextKept;
    return Check(listener, 0, true);
}

void ExpectChildPasses(ChildResult (*child)())
{
    EXPECT_EQ(test_support::RunInChild([child] { return int(child()); }), kChildPassed);
}

TEST_F(LowMemory, RealExhaustionInChildProcesses)
{
#ifdef LOW_MEMORY_UNDER_ASAN
    GTEST_SKIP() << "the address sanitizer's allocator does not run new-handlers under a memory limit";
#endif
    if (!GLowMemory::IsReserveHeld()) {  // an earlier test left it released
        GLowMemory::ReplacePreviousHandler(PreviousReturns);
        RunHandler();
        GLowMemory::ReplacePreviousHandler(nullptr);
    }
    ExpectChildPasses(RunOutOfMemory);
    ExpectChildPasses(CaptureContextOutOfMemory);
}

}  // namespace
