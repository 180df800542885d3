#include "base/core/GMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// A second thread gets the mutex only after the holder has unlocked as often as it locked.
TEST(GMutex, RecursiveHoldBlocksOtherThreadUntilFullyUnlocked)
{
    GMutex mutex;
    mutex.Lock();
    mutex.Lock();
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        GMutexHolder hold(mutex);
        acquired = true;
    });
    mutex.Unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(acquired);  // still held once
    mutex.Unlock();
    other.join();
    EXPECT_TRUE(acquired);
}

TEST(GMutex, HolderReleasesWhenAnExceptionLeavesTheScope)
{
    GMutex mutex;
    try {
        GMutexHolder outer(mutex);
        GMutexHolder inner(mutex);
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    bool acquired = false;
    std::thread other([&] {
        GMutexHolder hold(mutex);
        acquired = true;
    });
    other.join();
    EXPECT_TRUE(acquired);
}

TEST(GMutex, GuardsACounterAcrossThreads)
{
    GMutex mutex;
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            GMutexHolder outer(mutex);
            GMutexHolder inner(mutex);
            ++counter;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);
}

}  // namespace
