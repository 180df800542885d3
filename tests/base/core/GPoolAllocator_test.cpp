#include "base/core/GPoolAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr int64_t kPage = static_cast<int64_t>(GPoolAllocator::kPageSize);

bool Within(const void* p, const void* base, size_t size)
{
    const char* c = static_cast<const char*>(p);
    const char* b = static_cast<const char*>(base);
    return c >= b && c < b + size;
}

TEST(GPoolAllocator, SmallSizesRoundToTheirCellPool)
{
    struct Case {
        size_t request;
        size_t cellSize;
    };
    const Case cases[] = {{1, 8}, {8, 8}, {9, 16}, {17, 24}, {120, 120}, {121, 128}, {128, 128}};
    for (const Case& c : cases) {
        GPoolAllocator allocator;
        void* p = allocator.Allocate(c.request);
        EXPECT_EQ(allocator.PageCount(c.cellSize), 1u) << c.request;
        // A fresh page hands out its cells in address order, one cell size apart.
        void* q = allocator.Allocate(c.request);
        EXPECT_EQ(static_cast<char*>(q) - static_cast<char*>(p), static_cast<ptrdiff_t>(c.cellSize)) << c.request;
        allocator.Free(q, c.request);
        allocator.Free(p, c.request);
        EXPECT_EQ(allocator.CachedBlockCount(), 0u);
    }
}

TEST(GPoolAllocator, PageHoldsPageSizeOverCellSizeCells)
{
    struct Case {
        size_t cellSize;
        size_t cells;
    };
    for (const Case& c : {Case{8, 4096}, Case{24, 1365}, Case{128, 256}}) {
        GPoolAllocator allocator;
        std::vector<void*> blocks;
        for (size_t i = 0; i < c.cells; ++i)
            blocks.push_back(allocator.Allocate(c.cellSize));
        EXPECT_EQ(allocator.PageCount(c.cellSize), 1u);
        for (void* p : blocks)
            EXPECT_TRUE(Within(p, blocks.front(), GPoolAllocator::kPageSize - c.cellSize + 1));
        void* extra = allocator.Allocate(c.cellSize);
        EXPECT_EQ(allocator.PageCount(c.cellSize), 2u) << c.cellSize;
        allocator.Free(extra, c.cellSize);
        for (void* p : blocks)
            allocator.Free(p, c.cellSize);
        EXPECT_EQ(allocator.Compact(-1), 2 * kPage);
        EXPECT_EQ(allocator.PageCount(c.cellSize), 0u);
    }
}

TEST(GPoolAllocator, FreedCellIsReusedFirst)
{
    GPoolAllocator allocator;
    void* a = allocator.Allocate(64);
    void* b = allocator.Allocate(64);
    allocator.Free(a, 64);
    EXPECT_EQ(allocator.Allocate(64), a);
    allocator.Free(a, 64);
    allocator.Free(b, 64);
}

TEST(GPoolAllocator, FreePageStaysUntilCompaction)
{
    GPoolAllocator allocator;
    void* p = allocator.Allocate(64);
    allocator.Free(p, 64);
    EXPECT_EQ(allocator.PageCount(64), 1u);
    EXPECT_EQ(allocator.Compact(-1), kPage);
    EXPECT_EQ(allocator.PageCount(64), 0u);
    void* q = allocator.Allocate(64);
    EXPECT_EQ(allocator.PageCount(64), 1u);
    allocator.Free(q, 64);
}

TEST(GPoolAllocator, PageInUseIsKeptByCompaction)
{
    GPoolAllocator allocator;
    void* kept = allocator.Allocate(32);
    void* freed = allocator.Allocate(16);
    allocator.Free(freed, 16);
    EXPECT_EQ(allocator.Compact(-1), kPage);
    EXPECT_EQ(allocator.PageCount(32), 1u);
    EXPECT_EQ(allocator.PageCount(16), 0u);
    // The cursors were reset: freeing and allocating again still find the page.
    allocator.Free(kept, 32);
    EXPECT_EQ(allocator.Allocate(32), kept);
    allocator.Free(kept, 32);
}

TEST(GPoolAllocator, MediumBlocksAreCachedPerRoundedSize)
{
    GPoolAllocator allocator;
    void* p = allocator.Allocate(129);
    EXPECT_EQ(allocator.CachedBlockCount(), 0u);
    allocator.Free(p, 129);
    EXPECT_EQ(allocator.CachedBlockCount(), 1u);
    EXPECT_EQ(allocator.Allocate(136), p);  // 129 rounds up to the 136-byte list
    EXPECT_EQ(allocator.CachedBlockCount(), 0u);
    allocator.Free(p, 136);
    void* q = allocator.Allocate(2048);
    allocator.Free(q, 2048);
    EXPECT_EQ(allocator.CachedBlockCount(), 2u);
    EXPECT_EQ(allocator.Compact(-1), 136 + 2048);
    EXPECT_EQ(allocator.CachedBlockCount(), 0u);
}

TEST(GPoolAllocator, LargeBlocksGoStraightToTheHeap)
{
    GPoolAllocator allocator;
    void* p = allocator.Allocate(2049);
    static_cast<char*>(p)[2048] = 1;  // all 2049 bytes are usable
    allocator.Free(p, 2049);
    EXPECT_EQ(allocator.CachedBlockCount(), 0u);
    EXPECT_EQ(allocator.FreeCounter(), 1);
    EXPECT_EQ(allocator.Compact(-1), 0);
}

TEST(GPoolAllocator, ZeroByteRequestGetsACellAndGivesItBack)
{
    GPoolAllocator allocator;
    void* p = allocator.Allocate(0);
    ASSERT_NE(p, nullptr);
    allocator.Free(p, 0);
    EXPECT_EQ(allocator.Compact(-1), kPage);
}

TEST(GPoolAllocator, FreeOfNullChangesNothing)
{
    GPoolAllocator allocator;
    allocator.Free(nullptr, 64);
    allocator.Free(nullptr, 1000);
    EXPECT_EQ(allocator.FreeCounter(), 0);
    EXPECT_EQ(allocator.PageCount(64), 0u);
    EXPECT_EQ(allocator.CachedBlockCount(), 0u);
}

// Caches `count` medium blocks spread over all sizes, plus one wholly free 8-byte page;
// gives the cached sizes, largest first.
std::vector<size_t> FillCaches(GPoolAllocator& allocator, int count)
{
    std::vector<size_t> sizes;
    std::vector<void*> blocks;
    for (int i = 0; i < count; ++i) {
        sizes.push_back(136 + 8 * static_cast<size_t>(i % 240));
        blocks.push_back(allocator.Allocate(sizes.back()));
    }
    for (size_t i = 0; i < blocks.size(); ++i)
        allocator.Free(blocks[i], sizes[i]);
    allocator.Free(allocator.Allocate(8), 8);
    std::sort(sizes.rbegin(), sizes.rend());
    return sizes;
}

int64_t Sum(const std::vector<size_t>& sizes, size_t from, size_t to)
{
    int64_t sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<int64_t>(sizes[i]);
    return sum;
}

TEST(GPoolAllocator, LimitedCompactionReleasesTheLargestBlocksAndNoPage)
{
    GPoolAllocator allocator;
    const std::vector<size_t> sizes = FillCaches(allocator, 1500);
    EXPECT_EQ(allocator.Compact(1000), Sum(sizes, 0, 1000));
    EXPECT_EQ(allocator.CachedBlockCount(), 500u);
    EXPECT_EQ(allocator.PageCount(8), 1u);
    EXPECT_EQ(allocator.Compact(-1), Sum(sizes, 1000, 1500) + kPage);
}

TEST(GPoolAllocator, CompactIdleReleasesAThousandBlocksAndThenFreePages)
{
    GPoolAllocator allocator;
    FillCaches(allocator, 1500);
    allocator.CompactIdle();
    EXPECT_EQ(allocator.CachedBlockCount(), 500u);
    EXPECT_EQ(allocator.PageCount(8), 1u);
    allocator.CompactIdle();  // only 500 were cached: the free page goes too
    EXPECT_EQ(allocator.CachedBlockCount(), 0u);
    EXPECT_EQ(allocator.PageCount(8), 0u);
}

TEST(GPoolAllocator, CompactIdleWithFewBlocksAlsoReleasesFreePages)
{
    GPoolAllocator allocator;
    const std::vector<size_t> sizes = FillCaches(allocator, 10);
    void* used = allocator.Allocate(16);  // its page is not wholly free and stays
    EXPECT_EQ(allocator.Compact(1000), Sum(sizes, 0, sizes.size()) + kPage);
    EXPECT_EQ(allocator.CachedBlockCount(), 0u);
    EXPECT_EQ(allocator.PageCount(8), 0u);
    EXPECT_EQ(allocator.PageCount(16), 1u);
    allocator.Free(used, 16);
}

TEST(GPoolAllocator, EveryTenMillionAndFirstFreeCompactsInFull)
{
    GPoolAllocator allocator;
    void* medium = allocator.Allocate(200);
    allocator.Free(medium, 200);  // counted free 1, cached
    void* cell = allocator.Allocate(8);
    for (int32_t i = 1; i < GPoolAllocator::kAutoCompactFrees; ++i) {
        allocator.Free(cell, 8);
        cell = allocator.Allocate(8);
    }
    EXPECT_EQ(allocator.FreeCounter(), GPoolAllocator::kAutoCompactFrees);
    EXPECT_EQ(allocator.CachedBlockCount(), 1u);
    allocator.Free(cell, 8);  // the 10,000,001st counted free
    EXPECT_EQ(allocator.FreeCounter(), 0);
    EXPECT_EQ(allocator.CachedBlockCount(), 0u);
    EXPECT_EQ(allocator.PageCount(8), 0u);
}

TEST(GPoolAllocator, ThreadsShareOneInstanceSafely)
{
    GPoolAllocator allocator;
    auto work = [&allocator] {
        std::vector<void*> blocks;
        for (int round = 0; round < 200; ++round) {
            for (size_t size = 8; size <= 400; size += 24)
                blocks.push_back(allocator.Allocate(size));
            size_t i = 0;
            for (size_t size = 8; size <= 400; size += 24)
                allocator.Free(blocks[i++], size);
            blocks.clear();
            if (round % 50 == 0)
                allocator.Compact(10);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(work);
    for (std::thread& t : threads)
        t.join();
    allocator.Compact(-1);
    for (size_t size = 8; size <= 128; size += 8)
        EXPECT_EQ(allocator.PageCount(size), 0u);
    EXPECT_EQ(allocator.CachedBlockCount(), 0u);
}

// The process-wide allocator keeps per-thread caches once threads exist. Threads that end with
// blocks in their caches, frees of blocks another thread allocated, and statistics and compactions
// asked while the threads run must all leave the accounting exact.
TEST(GPoolAllocator, ThreadCachesKeepTheAccountingExact)
{
    GPoolAllocator* allocator = GPoolAllocator::GetInstance();
    constexpr int kThreads = 6;
    constexpr int kRounds = 1000;
    const size_t sizes[] = {8, 24, 64, 128, 136, 512, 2048, 4000};
    constexpr int kBlocksPerRound = 2 * int(std::size(sizes));
    constexpr int32_t kFrees = kThreads * kRounds * kBlocksPerRound;
    struct Block {
        void* p;
        size_t size;
    };

    // Phase one: no compaction runs, so every medium block ever made is still cached at the end.
    // Phase two: compactions race the threads; everything must still come back.
    for (const bool compacting : {false, true}) {
        allocator->Compact(-1);
        // Other parts of the test program may hold cells of their own.
        std::vector<size_t> pagesBefore;
        for (size_t size : {8, 24, 64, 128})
            pagesBefore.push_back(allocator->PageCount(size));
        ASSERT_LT(allocator->FreeCounter(), GPoolAllocator::kAutoCompactFrees - kFrees);
        const int32_t freesBefore = allocator->FreeCounter();
        std::mutex handOver;
        std::vector<Block> passed;  // allocated by one thread, freed by another
        std::vector<std::set<void*>> medium(kThreads);
        std::atomic<int> running{kThreads};
        auto work = [&](int t) {
            std::vector<Block> mine;
            for (int round = 0; round < kRounds; ++round) {
                for (int copy = 0; copy < 2; ++copy) {
                    for (size_t size : sizes) {
                        void* p = allocator->Allocate(size);
                        std::memset(p, t, size);
                        if (size > GPoolAllocator::kMaxCellSize && size <= GPoolAllocator::kMaxListSize)
                            medium[size_t(t)].insert(p);
                        mine.push_back({p, size});
                    }
                }
                std::lock_guard<std::mutex> hold(handOver);
                std::swap(mine, passed);
                for (const Block& block : mine)
                    allocator->Free(block.p, block.size);
                mine.clear();
            }
            --running;
        };
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back(work, t);
        while (running > 0) {
            if (compacting)
                allocator->Compact(10);
            else
                EXPECT_LE(allocator->CachedBlockCount(), size_t(kThreads * kRounds * kBlocksPerRound));
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        for (std::thread& thread : threads)
            thread.join();
        for (const Block& block : passed)
            allocator->Free(block.p, block.size);

        EXPECT_EQ(allocator->FreeCounter(), freesBefore + kFrees) << "compacting " << compacting;
        if (!compacting) {
            std::set<void*> made;
            for (const auto& blocks : medium)
                made.insert(blocks.begin(), blocks.end());
            EXPECT_EQ(allocator->CachedBlockCount(), made.size());
        }
        // Every cell is back in its page: the compaction leaves no page of ours and no cached block.
        allocator->Compact(-1);
        EXPECT_EQ(allocator->CachedBlockCount(), 0u);
        size_t i = 0;
        for (size_t size : {8, 24, 64, 128})
            EXPECT_EQ(allocator->PageCount(size), pagesBefore[i++]) << size << (compacting ? " compacting" : "");
    }
}

// With thread caches the frees are counted in batches; the automatic full compaction must still
// come with exactly the 10,000,001st counted free.
TEST(GPoolAllocator, ThreadCachesKeepTheAutomaticCompactionExact)
{
    GPoolAllocator* allocator = GPoolAllocator::GetInstance();
    std::thread([] {}).join();  // the process has had a second thread: caches are in use
    allocator->Compact(-1);
    const int32_t before = allocator->FreeCounter();
    allocator->Free(allocator->Allocate(300), 300);  // a cached medium block marks the compaction
    std::thread([&] {
        for (int32_t i = before + 1; i < GPoolAllocator::kAutoCompactFrees; ++i)
            allocator->Free(allocator->Allocate(8), 8);
    }).join();
    EXPECT_EQ(allocator->FreeCounter(), GPoolAllocator::kAutoCompactFrees);
    EXPECT_EQ(allocator->CachedBlockCount(), 1u);
    std::thread([&] { allocator->Free(allocator->Allocate(8), 8); }).join();
    EXPECT_EQ(allocator->FreeCounter(), 0);
    EXPECT_EQ(allocator->CachedBlockCount(), 0u);
}

// The idle compaction skips its work when nothing was freed since it last finished; a free that a
// thread cache counted is a free too.
TEST(GPoolAllocator, IdleCompactionSeesFreesCountedInThreadCaches)
{
    GPoolAllocator* allocator = GPoolAllocator::GetInstance();
    std::thread([] {}).join();  // the process has had a second thread: caches are in use
    allocator->Compact(-1);
    allocator->CompactIdle();
    allocator->Free(allocator->Allocate(500), 500);
    allocator->CompactIdle();
    EXPECT_EQ(allocator->CachedBlockCount(), 0u);
}

struct Pooled : GFastAllocatable {
    char bytes[40];
};

TEST(GPoolAllocator, FastAllocatableObjectsComeFromTheSingleton)
{
    GPoolAllocator* allocator = GPoolAllocator::GetInstance();
    EXPECT_EQ(allocator, GPoolAllocator::GetInstance());
    const int32_t before = allocator->FreeCounter();
    Pooled* object = new Pooled;
    EXPECT_GE(allocator->PageCount(40), 1u);
    delete object;
    EXPECT_EQ(allocator->FreeCounter(), before + 1);
}

}  // namespace
