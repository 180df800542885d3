#include "base/core/GThreadMap.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Stack {
    static inline std::atomic<int> made{0};
    static inline std::atomic<int> deleted{0};
    GTable<int> entries;
    Stack() { ++made; }
    ~Stack() { ++deleted; }
};

void ResetCounts()
{
    Stack::made = 0;
    Stack::deleted = 0;
}

// Runs fn on a thread of its own and waits for it.
template <class Fn>
void OnOtherThread(Fn fn)
{
    std::thread(fn).join();
}

TEST(GThreadMap, EachThreadHasItsOwnObject)
{
    GThreadMap<Stack> map;
    EXPECT_EQ(map.Find(), nullptr);
    Stack* mine = map.Get();
    EXPECT_EQ(map.Get(), mine);
    EXPECT_EQ(map.Find(), mine);
    Stack* theirs = nullptr;
    OnOtherThread([&] {
        EXPECT_EQ(map.Find(), nullptr);
        theirs = map.Get();
    });
    EXPECT_NE(theirs, nullptr);
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(map.Find(), mine);
}

TEST(GThreadMap, KeysOnTheWholeThreadId)
{
    EXPECT_EQ(GCurrentThreadId(), uint64_t(pthread_self()));
    // Ids that agree in their low 32 bits stay apart.
    GHashTable<uint64_t, int> ids;
    ids.Set(0x100000005ull, 1);
    ids.Set(0x200000005ull, 2);
    EXPECT_EQ(ids.Count(), 2);
    EXPECT_EQ(*ids.Find(0x100000005ull), 1);
}

TEST(GThreadMap, KeepsUpToFiveReleasedObjectsForReuse)
{
    ResetCounts();
    {
        GThreadMap<Stack> map;
        std::vector<Stack*> released;
        for (int t = 0; t < 6; ++t) {
            OnOtherThread([&] {
                released.push_back(map.Get());
                map.Release();
                EXPECT_EQ(map.Find(), nullptr);
            });
        }
        // Each thread reused the spare its predecessor left; make six live at once instead.
        EXPECT_EQ(Stack::made, 1);
        EXPECT_EQ(map.SpareCount(), 1);

        std::atomic<int> holding{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&] {
                map.Get();
                ++holding;
                while (!go)
                    std::this_thread::yield();
            });
        }
        while (holding < 6)
            std::this_thread::yield();
        EXPECT_EQ(Stack::made, 6);  // one came from the spare
        EXPECT_EQ(map.SpareCount(), 0);
        go = true;
        for (std::thread& thread : threads)
            thread.join();
        // Their threads ended without releasing: the map still owns six objects.
        EXPECT_EQ(Stack::deleted, 0);
    }
    EXPECT_EQ(Stack::deleted, 6);
}

TEST(GThreadMap, TheSixthReleasedObjectIsDeletedAndSparesAreReused)
{
    ResetCounts();
    GThreadMap<Stack> map;
    std::atomic<int> holding{0};
    std::atomic<int> turn{0};
    std::vector<Stack*> objects(6);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            objects[t] = map.Get();
            ++holding;
            while (holding < 6 || turn != t)  // all hold, then release one after the other
                std::this_thread::yield();
            map.Release();
            ++turn;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(Stack::made, 6);
    EXPECT_EQ(Stack::deleted, 1);  // the sixth found five spares kept
    EXPECT_EQ(map.SpareCount(), 5);

    Stack* reused = nullptr;
    OnOtherThread([&] { reused = map.Get(); });
    EXPECT_EQ(reused, objects[4]);  // the last spare kept
    EXPECT_EQ(map.SpareCount(), 4);
    EXPECT_EQ(Stack::made, 6);
}

TEST(GThreadMap, ThreadsNeverShareAnObject)
{
    GThreadMap<Stack> map;
    std::vector<std::thread> threads;
    std::atomic<int> mixed{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2000; ++round) {
                Stack* stack = map.Get();
                if (!stack->entries.IsEmpty())
                    ++mixed;  // another thread's leftovers
                stack->entries.Append(t);
                std::this_thread::yield();
                if (map.Find() != stack || stack->entries.Count() != 1 || stack->entries[0] != t)
                    ++mixed;
                stack->entries.Clear();  // emptied before it goes back
                map.Release();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_LE(map.SpareCount(), GThreadMap<Stack>::kMaxSpares);
}

}  // namespace
