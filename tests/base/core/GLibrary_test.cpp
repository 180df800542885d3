#include "GLibrary.h"

#include <gtest/gtest.h>

#include "GPoolAllocator.h"

namespace {

// Leaves one medium block cached in the process's allocator; only a compaction removes it.
void CacheAMediumBlock()
{
    GPoolAllocator* allocator = GPoolAllocator::GetInstance();
    allocator->Free(allocator->Allocate(1000), 1000);
    ASSERT_GT(allocator->CachedBlockCount(), 0u);
}

size_t CachedBlocks()
{
    return GPoolAllocator::GetInstance()->CachedBlockCount();
}

TEST(GLibrary, NestedStartsKeepTheLibraryUpUntilTheBalancingStop)
{
    ASSERT_EQ(GLibraryStartCount(), 0);
    EXPECT_TRUE(GLibraryInit());
    EXPECT_TRUE(GLibraryInit());
    EXPECT_EQ(GLibraryStartCount(), 2);

    CacheAMediumBlock();
    GLibraryExit();
    EXPECT_EQ(GLibraryStartCount(), 1);
    EXPECT_EQ(CachedBlocks(), 0u);  // a stop that only counts down still compacts

    CacheAMediumBlock();
    GLibraryExit();
    EXPECT_EQ(GLibraryStartCount(), 0);
    EXPECT_EQ(CachedBlocks(), 0u);
}

TEST(GLibrary, UnbalancedStopStaysAtZeroAndCompacts)
{
    CacheAMediumBlock();
    GLibraryExit();
    GLibraryExit();
    EXPECT_EQ(GLibraryStartCount(), 0);
    EXPECT_EQ(CachedBlocks(), 0u);

    // The next start is a first start again, balanced by one stop.
    EXPECT_TRUE(GLibraryInit());
    EXPECT_EQ(GLibraryStartCount(), 1);
    GLibraryExit();
    EXPECT_EQ(GLibraryStartCount(), 0);
}

}  // namespace
