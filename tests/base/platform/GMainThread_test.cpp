#include "base/platform/GMainThread.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/platform/GAutoreleasePoolScope.h"
#include "compat/macos/AutoreleasePoolCompat.h"
#include "compat/macos/MainThreadCompat.h"

namespace {

pid_t ThreadId()
{
    return pid_t(syscall(SYS_gettid));
}

std::atomic<pid_t> ranOn{0};

int16_t FourArguments(int16_t a, int32_t b, uint8_t c, const char* d)
{
    ranOn = ThreadId();
    return int16_t(a + b + c + int(std::string(d).size()));
}

std::string Describe(int32_t a, int16_t b)
{
    ranOn = ThreadId();
    return std::to_string(a) + "/" + std::to_string(b);
}

void Store(int32_t* target, int32_t value)
{
    ranOn = ThreadId();
    *target = value;
}

int32_t Fail()
{
    throw std::runtime_error("failed on purpose");
}

// Runs `work` on a second thread; while it runs, the main thread turns the pump when installed.
template <class Work>
void OnSecondThread(Work work, bool pumped)
{
    if (pumped) {
        ASSERT_TRUE(MainThreadPumpInstall());
    }
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    while (!done) {
        if (pumped)
            MainThreadPumpRun();
        std::this_thread::yield();
    }
    worker.join();
    if (pumped)
        MainThreadPumpRemove();
}

TEST(GMainThread, OnTheMainThreadTheCallIsDirectAndResultsComeBack)
{
    ASSERT_EQ(ThreadId(), getpid());
    EXPECT_EQ(GCallOnMainThread(FourArguments, int16_t(1), 2, uint8_t(3), "four"), 10);
    EXPECT_EQ(ranOn, getpid());
    EXPECT_EQ(GCallOnMainThread(Describe, 7, int16_t(-2)), "7/-2");

    int32_t target = 0;
    GCallOnMainThread(Store, &target, 42);
    EXPECT_EQ(target, 42);
    EXPECT_THROW(GCallOnMainThread(Fail), std::runtime_error);
}

TEST(GMainThread, FromAnotherThreadTheCallRunsOnTheMainThreadWhileAPumpIsInstalled)
{
    struct Case {
        bool pumped;
        bool runsOnMainThread;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.pumped ? "pumped" : "no pump");
        ranOn = 0;
        pid_t worker = 0;
        std::string described;
        bool threw = false;
        OnSecondThread(
            [&] {
                worker = ThreadId();
                described = GCallOnMainThread(Describe, 1, int16_t(2));
                try {
                    GCallOnMainThread(Fail);
                } catch (const std::runtime_error&) {
                    threw = true;
                }
            },
            c.pumped);
        EXPECT_EQ(described, "1/2");
        EXPECT_EQ(ranOn, c.runsOnMainThread ? getpid() : worker);
        EXPECT_TRUE(threw) << "the procedure's exception reaches the caller";
    }
}

TEST(GMainThread, RemovingThePumpRunsTheCallsStillWaiting)
{
    ASSERT_TRUE(MainThreadPumpInstall());
    ranOn = 0;
    int32_t target = 0;
    std::thread worker([&] { GCallOnMainThread(Store, &target, 5); });
    while (MainThreadPumpCompatWaiting() == 0)
        std::this_thread::yield();
    MainThreadPumpRemove();
    worker.join();  // hangs if a waiting call is dropped
    EXPECT_EQ(target, 5);
    EXPECT_EQ(ranOn, getpid());

    // Without the pump later calls run on their own thread.
    std::thread later([&] { GCallOnMainThread(Store, &target, 6); });
    later.join();
    EXPECT_EQ(target, 6);
    EXPECT_NE(ranOn, getpid());
}

TEST(GAutoreleasePoolScope, PoolsEndWithTheirBlockAlsoOnException)
{
    const int outside = NSAutoreleasePoolCompatDepth();
    {
        GAutoreleasePoolScope outer;
        EXPECT_EQ(NSAutoreleasePoolCompatDepth(), outside + 1);
        try {
            GAutoreleasePoolScope inner;
            EXPECT_EQ(NSAutoreleasePoolCompatDepth(), outside + 2);
            throw std::runtime_error("leave the block");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(NSAutoreleasePoolCompatDepth(), outside + 1);
    }
    EXPECT_EQ(NSAutoreleasePoolCompatDepth(), outside);
}

}  // namespace
