#include "base/ipc/GIPMutexBase.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>

#include "base/messages/GErrorCodes.h"
#include "base/platform/GPlatformAnswers.h"
#include "IPCTestSupport.h"

namespace {

using namespace ipc_test;

constexpr int kKind = 3;  // "TmrShL"

struct LockWords {
    int32_t magic, version, openCount, owner, bookkeeping;
};

LockWords ReadLockObject(const GBuffer& name)
{
    const std::vector<uint8_t> bytes = ObjectBytes(LockIdentifier(name));
    EXPECT_EQ(bytes.size(), 80u);
    return {WordAt(bytes, 0), WordAt(bytes, 4), WordAt(bytes, 8), WordAt(bytes, 12), WordAt(bytes, 16)};
}

TEST(GIPMutex, NamesUpToTwentyNineCharactersWithTheirSlash)
{
    struct Case {
        std::string name;
        int32_t error;
    };
    const GBuffer base = UniqueName("L");
    const std::string stem(base.GetBytes(), size_t(base.GetLength()));
    const Case cases[] = {
        {stem + std::string(22 - stem.size(), 'x'), 0},  // "/TmrShL" + 22 = 29 characters
        {stem + std::string(23 - stem.size(), 'x'), kErrMutexInvalidName},
        {stem + "-x", kErrMutexInvalidName},
    };
    for (const Case& c : cases) {
        EXPECT_THROWS_CODE(GIPMutex(kKind, GBuffer(c.name.c_str())), c.error);
        EXPECT_FALSE(ObjectExists(LockIdentifier(GBuffer(c.name.c_str())))) << c.name;
    }
    // A kind without a prefix leaves the name as it is.
    EXPECT_THROWS_CODE(GIPMutex(7, GBuffer("")), kErrMutexInvalidName);
}

TEST(GIPMutex, LockObjectCountsHandlesAndRecordsTheOwner)
{
    const GBuffer name = UniqueName("Count");
    {
        GIPMutex first(kKind, name);
        LockWords words = ReadLockObject(name);
        EXPECT_EQ(words.magic, 0x4D555458);
        EXPECT_EQ(words.version, 1);
        EXPECT_EQ(words.openCount, 1);
        EXPECT_EQ(words.owner, 0);
        EXPECT_EQ(words.bookkeeping, 0);

        GIPMutex second(kKind, name);
        EXPECT_EQ(ReadLockObject(name).openCount, 2);
        second.Lock();
        EXPECT_EQ(ReadLockObject(name).owner, getpid());
        first.Unlock();  // whoever holds it
        EXPECT_EQ(ReadLockObject(name).owner, 0);
    }
    EXPECT_FALSE(ObjectExists(LockIdentifier(name)));

    GIPMutex fresh(kKind, name);
    EXPECT_EQ(ReadLockObject(name).openCount, 1);
}

TEST(GIPMutex, DestroyingAHeldHandleReleasesTheLock)
{
    const GBuffer name = UniqueName("Held");
    GIPMutex keeper(kKind, name);
    {
        GIPMutex holder(kKind, name);
        holder.Lock();
    }
    EXPECT_EQ(ReadLockObject(name).owner, 0);
    EXPECT_EQ(ReadLockObject(name).openCount, 1);
}

TEST(GIPMutex, LeavesAnObjectOfAnotherVersionUntouched)
{
    const GBuffer name = UniqueName("Ver");
    {
        GIPMutex creator(kKind, name);
        PatchObject(LockIdentifier(name), 4, {2});
        EXPECT_THROWS_CODE(GIPMutex(kKind, name), kErrIPCUnknownVersion);
        const LockWords words = ReadLockObject(name);
        EXPECT_EQ(words.version, 2);
        EXPECT_EQ(words.openCount, 1);
        EXPECT_EQ(words.bookkeeping, 0);
        PatchObject(LockIdentifier(name), 4, {1});
    }
    EXPECT_FALSE(ObjectExists(LockIdentifier(name)));
}

// Processes that create one lock at the same moment all end up on one object, and the lock
// keeps their critical sections apart.
TEST(GIPMutex, ConcurrentCreatorsShareOneObjectAndExcludeEachOther)
{
    constexpr int kProcesses = 6;
    constexpr int kRounds = 200;
    const GBuffer name = UniqueName("Race");
    auto* shared = SharedArray<volatile int32_t>(2);  // [0] counter, [1] processes inside
    auto* start = SharedArray<volatile int32_t>(1);
    pid_t children[kProcesses];
    for (pid_t& child : children) {
        child = StartChild([&] {
            while (*start == 0)
                ;
            GIPMutex lock(kKind, name);
            for (int i = 0; i < kRounds; ++i) {
                lock.Lock();
                if (++shared[1] != 1)
                    return 1;
                const int32_t value = shared[0];
                if (i % 50 == 0)
                    usleep(100);
                shared[0] = value + 1;
                --shared[1];
                lock.Unlock();
            }
            return 0;
        });
    }
    *start = 1;
    for (pid_t child : children)
        EXPECT_EQ(WaitForExit(child), 0);
    EXPECT_EQ(shared[0], kProcesses * kRounds);
    EXPECT_FALSE(ObjectExists(LockIdentifier(name)));
}

// A holder that dies is replaced at the next change of the waiter's elapsed whole second.
TEST(GIPMutex, KilledHolderIsTakenOver)
{
    const GBuffer name = UniqueName("Dead");
    Gate locked;
    const pid_t holder = StartChild([&]() -> int {
        GIPMutex lock(kKind, name);
        lock.Lock();
        locked.Open();
        for (;;)
            pause();
    });
    locked.Wait();
    KillChild(holder);
    EXPECT_EQ(ReadLockObject(name).owner, holder);

    // The waiter runs in a child with an alarm, so that a failure cannot hang the test.
    const int status = RunInChild([&] {
        alarm(20);
        GIPMutex lock(kKind, name);
        lock.Lock();
        return ReadLockObject(name).owner == getpid() ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    RemoveObject(LockIdentifier(name));  // the dead holder's count keeps it otherwise
}

TEST(GIPMutex, WaitsForALiveHolder)
{
    const GBuffer name = UniqueName("Live");
    GIPMutex lock(kKind, name);
    lock.Lock();
    Gate waiting;
    auto* acquired = SharedArray<volatile int32_t>(1);
    const pid_t waiter = StartChild([&] {
        GIPMutex other(kKind, name);
        waiting.Open();
        other.Lock();
        *acquired = 1;
        other.Unlock();
        return 0;
    });
    waiting.Wait();
    GSleepMilliseconds(1500);  // past a change of the waiter's whole second: the holder lives
    EXPECT_EQ(*acquired, 0);
    lock.Unlock();
    EXPECT_EQ(WaitForExit(waiter), 0);
    EXPECT_EQ(*acquired, 1);
}

}  // namespace
