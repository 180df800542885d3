#include "base/core/GThreadSafeRefCount.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct Shared : GThreadSafeRefCount {
    static inline int deleted = 0;
    ~Shared() override { ++deleted; }
};

TEST(GThreadSafeRefCount, LastReleaseDeletesAndReturnsTheNewCount)
{
    Shared::deleted = 0;
    Shared* object = new Shared;
    EXPECT_EQ(object->GetRefCount(), 0);
    object->AddRef();
    object->AddRef();
    EXPECT_EQ(object->Release(), 1);
    EXPECT_EQ(Shared::deleted, 0);
    EXPECT_EQ(object->Release(), 0);
    EXPECT_EQ(Shared::deleted, 1);
}

TEST(GThreadSafeRefCount, CountsAtomicallyAcrossThreads)
{
    Shared::deleted = 0;
    Shared* object = new Shared;
    object->AddRef();  // the test's own reference
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([object] {
            for (int i = 0; i < 100000; ++i) {
                object->AddRef();
                object->Release();
            }
            object->AddRef();  // each thread keeps one
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(object->GetRefCount(), 9);
    threads.clear();
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([object] { object->Release(); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(Shared::deleted, 0);
    EXPECT_EQ(object->Release(), 0);
    EXPECT_EQ(Shared::deleted, 1);
}

TEST(GThreadSafeRefCount, ACopyStartsUnreferenced)
{
    Shared original;
    original.AddRef();
    Shared copy(original);
    EXPECT_EQ(copy.GetRefCount(), 0);
    EXPECT_EQ(original.GetRefCount(), 1);
}

}  // namespace
