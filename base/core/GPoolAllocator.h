// Declares the pool allocator behind the library's small objects and the mixin that routes a
// class's new and delete to it. Callers free a block with the size they asked for.

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "GNonCopyable.h"

struct GPoolPage;

// Pools of small cells, free lists of medium blocks, the heap beyond; blocks are freed with their size.
class GPoolAllocator : private GNonCopyable {
public:
    static constexpr size_t kPageSize = 32768;
    static constexpr size_t kMaxCellSize = 128;
    static constexpr size_t kMaxListSize = 2048;
    static constexpr int32_t kAutoCompactFrees = 10000000;

    // The process-wide allocator, created on first use and never destroyed.
    static GPoolAllocator* GetInstance()
    {
        static GPoolAllocator* const instance = CreateInstance();
        return instance;
    }

    GPoolAllocator();  // a separate instance (tests use one for exact accounting)
    ~GPoolAllocator();

    void* Allocate(size_t n);
    void Free(void* p, size_t n);
    int64_t Compact(int32_t limit);  // limit -1: everything; returns bytes released
    void CompactIdle();              // Compact(1000); nothing when nothing was freed since it last finished

    // Introspection for tests and the idle compaction. Exact at the moment of asking: the blocks
    // and free counts that threads keep for themselves are gathered first.
    size_t PageCount(size_t cellSize);
    size_t CachedBlockCount();
    int32_t FreeCounter();

    struct ThreadCache;  // blocks and free counts one thread keeps for itself (see the source)

private:
    struct CellPool {
        uint64_t cellSize = 0;
        GPoolPage* head = nullptr;
        GPoolPage* allocCursor = nullptr;
        GPoolPage* freeCursor = nullptr;
    };

    friend class ThreadCacheRetirer;

    static GPoolAllocator* CreateInstance();
    void* AllocateWithoutCache(size_t n);
    void FreeWithoutCache(void* p, size_t n);
    ThreadCache* NewCacheOfThisThread();
    ThreadCache* CreateThreadCache();
    void RetireThreadCache(ThreadCache* cache);
    void* AllocateAndRefill(ThreadCache& cache, size_t n);
    void FreeAndMakeRoom(ThreadCache& cache, void* p, size_t n);
    void MoveToCache(ThreadCache& cache, uint32_t r, int32_t count);
    void TrimCache(ThreadCache& cache);
    void DrainThreadCaches();
    void DrainCache(ThreadCache& cache);
    void CommitFreeCount(ThreadCache& cache);
    void GrantFreeCount(ThreadCache& cache);
    void CountFreeLocked();
    void* AllocateFromHeap(size_t n);
    void FreeSlow(void* p, size_t n);
    static void* TakeCell(CellPool& pool);
    void ReturnBlock(void* p, size_t n);
    static GPoolPage* FindPageWithFreeCell(CellPool& pool);
    static GPoolPage* FindPageHolding(CellPool& pool, const void* p);
    void* AllocateOnNewPage(CellPool& pool);
    int64_t CompactLocked(int32_t limit, int32_t* left = nullptr);  // left: what the limit allowed more
    static int64_t ReleaseFreePages(CellPool& pool);
    // Hook run once when the process-wide instance is made: the low-memory policy belongs here.
    void PrepareForLowMemory();

    // Serialises every operation (see LockAllocator in the source); nothing is allocated under it.
    std::atomic<bool> busy_{false};
    CellPool pools_[kMaxCellSize / 8 + 1];        // index rounded size / 8 (0: requests of 0 bytes)
    void* freeLists_[kMaxListSize / 8 + 1] = {};  // index size / 8
    int32_t freeCounter_ = 0;
    int32_t freeCounterAtIdleCompaction_ = -1;  // -1: the next idle compaction must run
    // Thread caches, kept by the process-wide instance only. Frees a cache may count without the
    // lock are granted from the counter's room before the next automatic compaction, so that
    // freeCounter_ + grantedFrees_ never passes kAutoCompactFrees.
    bool useThreadCaches_ = false;
    ThreadCache* threadCaches_ = nullptr;  // every registered cache, linked
    int64_t grantedFrees_ = 0;
};

// Mixin: objects of derived classes come from the pool allocator.
class GFastAllocatable {
public:
    static void* operator new(size_t size) { return GPoolAllocator::GetInstance()->Allocate(size); }
    static void operator delete(void* p, size_t size) { GPoolAllocator::GetInstance()->Free(p, size); }
};
