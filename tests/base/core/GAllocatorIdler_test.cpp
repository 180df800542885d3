#include "base/core/GAllocatorIdler.h"

#include <gtest/gtest.h>

#include "SingletonCaches.h"

namespace {

using namespace singleton_caches;

void EmitUserMessageTick()
{
    GSignalRegistry::GetOrCreate(kUserMessageTick)->Emit(GEmptyMessage());
}

class AllocatorIdler : public ::testing::Test {
protected:
    void TearDown() override { GAllocatorIdler::SetInstance(nullptr); }
};

TEST_F(AllocatorIdler, EachTickReleasesAThousandBlocksThenFreePages)
{
    GAllocatorIdler::SetInstance(new GAllocatorIdler);
    Seed(1500);
    const size_t pages = Pages64();
    ASSERT_GE(pages, 1u);

    EmitUserMessageTick();
    EXPECT_EQ(CachedBlocks(), 500u);
    EXPECT_EQ(Pages64(), pages);

    EmitUserMessageTick();  // fewer than 1000 were cached: the free pages go too
    EXPECT_EQ(CachedBlocks(), 0u);
    EXPECT_LT(Pages64(), pages);
}

TEST_F(AllocatorIdler, NoCompactionOnceRemoved)
{
    GAllocatorIdler* idler = new GAllocatorIdler;
    GAllocatorIdler::SetInstance(idler);
    GAllocatorIdler::SetInstance(idler);  // the same idler again is kept, not deleted
    EXPECT_TRUE(idler->IsListening(kUserMessageTick));

    GAllocatorIdler::SetInstance(nullptr);
    EXPECT_EQ(GAllocatorIdler::GetInstance(), nullptr);
    Seed(10);
    EmitUserMessageTick();
    EXPECT_EQ(CachedBlocks(), 10u);
}

}  // namespace
