#include "MainThreadCompat.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

namespace {

bool OnMainThread()
{
    return !MPTaskIsPreemptive(MPCurrentTaskID());
}

// Whether a child forked on this thread sees itself on its main thread (its only thread).
bool ChildIsOnItsMainThread()
{
    const pid_t child = fork();
    if (child == 0) {
        const bool main = OnMainThread() && reinterpret_cast<intptr_t>(MPCurrentTaskID()) == getpid();
        _exit(main ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
