#include "compat/macos/MainThreadCompat.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

#include "tests/support/ChildProcess.h"

namespace {

bool OnMainThread()
{
    return !MPTaskIsPreemptive(MPCurrentTaskID());
}

// Whether a child forked on this thread sees itself on its main thread (its only thread).
bool ChildIsOnItsMainThread()
{
    return test_support::RunInChild([] {
               const bool main = OnMainThread() && reinterpret_cast<intptr_t>(MPCurrentTaskID()) == getpid();
               return main ? 0 : 1;
           }) == 0;
}

// The ids are kept between calls; a forked child must not keep its parent's.
TEST(MainThreadCompatTest, TellsTheMainThreadAlsoAfterFork)
{
    EXPECT_TRUE(OnMainThread());
    EXPECT_TRUE(ChildIsOnItsMainThread());
    bool workerOnMain = true;
    bool workerChildOnMain = false;
    std::thread worker([&] {
        workerOnMain = OnMainThread();
        workerChildOnMain = ChildIsOnItsMainThread();
    });
    worker.join();
    EXPECT_FALSE(workerOnMain);
    EXPECT_TRUE(workerChildOnMain);
    EXPECT_TRUE(OnMainThread());
}

}  // namespace
