// Implements the pool allocator: 32 KB pages of equal cells for small blocks, free lists for
// medium blocks and the heap beyond. The heap is only asked outside the allocator's lock, because
// its new-handler compacts the allocator.

#include "GPoolAllocator.h"

#include <sched.h>
#include <sys/single_threaded.h>

#include <memory>

#include "GLowMemory.h"

// One 32 KB page of equal cells; free cells are linked through their first 8 bytes.
struct GPoolPage {
    char* memory;
    void* freeHead;
    uint64_t cellSize;
    int32_t freeCount;
    int32_t cellCount;
    GPoolPage* next;

    bool Holds(const void* p) const
    {
        // One unsigned comparison covers both ends of [memory, memory + kPageSize).
        return reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(memory) < GPoolAllocator::kPageSize;
    }
};

namespace {

// Sizes up to kMaxListSize round up to a multiple of 8 in 32-bit arithmetic.
inline uint32_t RoundedSize(size_t n)
{
    return (static_cast<uint32_t>(n) + 7u) & ~7u;
}

inline void* PopLink(void*& head)
{
    void* block = head;
    head = *static_cast<void**>(block);
    return block;
}

inline void PushLink(void*& head, void* block)
{
    *static_cast<void**>(block) = head;
    head = block;
}

inline void* TakeCached(void*& list)
{
    return list ? PopLink(list) : nullptr;
}

inline void* PopCell(GPoolPage* page)
{
    --page->freeCount;
    return PopLink(page->freeHead);
}

GPoolPage* NewPage(uint64_t cellSize)
{
    std::unique_ptr<char[]> memory(new char[GPoolAllocator::kPageSize]);
    GPoolPage* page = new GPoolPage;
    page->memory = memory.release();
    page->cellSize = cellSize;
    page->cellCount = static_cast<int32_t>(GPoolAllocator::kPageSize / cellSize);
    page->freeCount = page->cellCount;
    page->next = nullptr;
    // Link the cells in address order; the last points to null.
    char* cell = page->memory;
    for (int32_t i = 0; i + 1 < page->cellCount; ++i, cell += cellSize)
        *reinterpret_cast<void**>(cell) = cell + cellSize;
    *reinterpret_cast<void**>(cell) = nullptr;
    page->freeHead = page->memory;
    return page;
}

void DeletePage(GPoolPage* page)
{
    delete[] page->memory;
    delete page;
}

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

__attribute__((noinline, cold)) void AcquireContended(std::atomic<bool>& busy)
{
    constexpr int kSpinsBeforeYield = 64;
    int spins = 0;
    do {
        while (busy.load(std::memory_order_relaxed)) {
            if (spins < kSpinsBeforeYield) {
                ++spins;
                CpuRelax();
            } else {
                sched_yield();
            }
        }
    } while (busy.exchange(true, std::memory_order_acquire));
}

// The allocator's lock. While the process has a single thread no other thread can reach the
// allocator, so no atomic operation is needed; the lock is taken once threads exist. Nothing
// under it allocates, so the heap's new-handler (which compacts) never finds it held.
// Returns whether the lock was taken, to be handed to UnlockAllocator.
inline bool LockAllocator(std::atomic<bool>& busy)
{
    if (__builtin_expect(__libc_single_threaded, 1))
        return false;
    if (busy.exchange(true, std::memory_order_acquire))
        AcquireContended(busy);
    return true;
}

inline void UnlockAllocator(std::atomic<bool>& busy, bool locked)
{
    if (locked)
        busy.store(false, std::memory_order_release);
}

// Holds the allocator's lock for a scope.
class AllocatorHold {
public:
    explicit AllocatorHold(std::atomic<bool>& busy) : busy_(busy), locked_(LockAllocator(busy)) {}
    ~AllocatorHold() { UnlockAllocator(busy_, locked_); }
    AllocatorHold(const AllocatorHold&) = delete;
    AllocatorHold& operator=(const AllocatorHold&) = delete;

private:
    std::atomic<bool>& busy_;
    const bool locked_;
};

}  // namespace

GPoolAllocator* GPoolAllocator::CreateInstance()
{
    GPoolAllocator* allocator = new GPoolAllocator;
    allocator->PrepareForLowMemory();
    return allocator;
}

GPoolAllocator::GPoolAllocator()
{
    for (size_t size = 8; size <= kMaxCellSize; size += 8)
        pools_[size / 8].cellSize = size;
    // A request of 0 bytes rounds to 0; it gets 8-byte cells of its own rather than a fault.
    pools_[0].cellSize = 8;
}

GPoolAllocator::~GPoolAllocator()
{
    for (CellPool& pool : pools_) {
        while (GPoolPage* page = pool.head) {
            pool.head = page->next;
            DeletePage(page);
        }
    }
    for (void*& head : freeLists_) {
        while (head)
            delete[] static_cast<char*>(PopLink(head));
    }
}

void GPoolAllocator::PrepareForLowMemory()
{
    // The process's out-of-memory policy: the emergency reserve and the new-handler.
    GLowMemory::Install();
}

// The common case, a free cell or a cached block, takes the lock and nothing else; the heap is
// asked in AllocateFromHeap.
void* GPoolAllocator::Allocate(size_t n)
{
    if (__builtin_expect(n <= kMaxListSize, 1)) {
        const uint32_t r = RoundedSize(n);
        const bool locked = LockAllocator(busy_);
        void* block = r <= kMaxCellSize ? TakeCell(pools_[r / 8]) : TakeCached(freeLists_[r / 8]);
        UnlockAllocator(busy_, locked);
        if (__builtin_expect(block != nullptr, 1))
            return block;
    }
    return AllocateFromHeap(n);
}

// Nothing free or cached. The heap is asked outside the lock, since its new-handler compacts.
void* GPoolAllocator::AllocateFromHeap(size_t n)
{
    if (n > kMaxListSize)
        return new char[n];
    const uint32_t r = RoundedSize(n);
    return r <= kMaxCellSize ? AllocateOnNewPage(pools_[r / 8]) : new char[r];
}

// A free cell from the cursor page or, walking from the newest page, the first page that has
// one; null when every page is full.
inline void* GPoolAllocator::TakeCell(CellPool& pool)
{
    GPoolPage* page = pool.allocCursor;
    if (__builtin_expect(!page || !page->freeHead, 0)) {
        page = FindPageWithFreeCell(pool);
        if (!page)
            return nullptr;
    }
    return PopCell(page);
}

// Walks the pool from its newest page, moving the cursor along; null when every page is full.
GPoolPage* GPoolAllocator::FindPageWithFreeCell(CellPool& pool)
{
    for (GPoolPage* page = pool.head; page; page = page->next) {
        pool.allocCursor = page;
        if (page->freeHead)
            return page;
    }
    return nullptr;
}

// The page is made before the lock is taken: the heap may run the new-handler, which compacts.
void* GPoolAllocator::AllocateOnNewPage(CellPool& pool)
{
    GPoolPage* page = NewPage(pool.cellSize);
    AllocatorHold hold(busy_);
    page->next = pool.head;
    pool.head = page;
    pool.allocCursor = page;
    return PopCell(page);
}

// The common case, a cell or medium block with no compaction due, takes the lock and nothing
// else; the rest is FreeSlow's.
void GPoolAllocator::Free(void* p, size_t n)
{
    if (__builtin_expect(p && n <= kMaxListSize, 1)) {
        const bool locked = LockAllocator(busy_);
        const bool compactionDue = freeCounter_ >= kAutoCompactFrees;
        if (__builtin_expect(!compactionDue, 1)) {
            ReturnBlock(p, n);
            ++freeCounter_;
        }
        UnlockAllocator(busy_, locked);
        if (__builtin_expect(!compactionDue, 1))
            return;
    }
    FreeSlow(p, n);
}

void GPoolAllocator::FreeSlow(void* p, size_t n)
{
    if (!p)
        return;
    AllocatorHold hold(busy_);
    if (n <= kMaxListSize)
        ReturnBlock(p, n);
    else
        delete[] static_cast<char*>(p);
    // The counted free that finds the counter already at the limit compacts in full.
    if (freeCounter_++ >= kAutoCompactFrees) {
        freeCounter_ = 0;
        freeCounterAtIdleCompaction_ = -1;
        CompactLocked(-1);
    }
}

// Links a block of up to kMaxListSize bytes into its page's cells or its size's list.
inline void GPoolAllocator::ReturnBlock(void* p, size_t n)
{
    const uint32_t r = RoundedSize(n);
    if (r > kMaxCellSize) {
        PushLink(freeLists_[r / 8], p);
        return;
    }
    CellPool& pool = pools_[r / 8];
    GPoolPage* page = pool.freeCursor;
    if (__builtin_expect(!page || !page->Holds(p), 0))
        page = FindPageHolding(pool, p);
    // A block no page holds is outside the contract; it is left alone rather than linked.
    if (__builtin_expect(page != nullptr, 1)) {
        PushLink(page->freeHead, p);
        ++page->freeCount;
    }
}

GPoolPage* GPoolAllocator::FindPageHolding(CellPool& pool, const void* p)
{
    for (GPoolPage* page = pool.head; page; page = page->next) {
        pool.freeCursor = page;
        if (page->Holds(p))
            return page;
    }
    return nullptr;
}

int64_t GPoolAllocator::Compact(int32_t limit)
{
    AllocatorHold hold(busy_);
    return CompactLocked(limit);
}

// An idle tick comes many times a second; walking every pool when no block came back since the
// last complete idle compaction would only cost time.
void GPoolAllocator::CompactIdle()
{
    constexpr int32_t kIdleLimit = 1000;
    AllocatorHold hold(busy_);
    if (freeCounter_ == freeCounterAtIdleCompaction_)
        return;
    int32_t left = kIdleLimit;
    CompactLocked(kIdleLimit, &left);
    // A compaction that stopped at its limit leaves blocks for the next tick.
    freeCounterAtIdleCompaction_ = left > 0 ? freeCounter_ : -1;
}

int64_t GPoolAllocator::CompactLocked(int32_t limit, int32_t* left)
{
    int64_t total = 0;
    for (size_t size = kMaxListSize; size >= 8; size -= 8) {
        void*& head = freeLists_[size / 8];
        while (head) {
            delete[] static_cast<char*>(PopLink(head));
            total += static_cast<int64_t>(size);
            // Only -1 is documented as "no limit"; other non-positive limits never reach 0 either.
            if (limit != -1 && --limit == 0) {
                if (left != nullptr)
                    *left = 0;
                return total;
            }
        }
    }
    for (CellPool& pool : pools_)
        total += ReleaseFreePages(pool);
    if (left != nullptr)
        *left = limit;
    return total;
}

int64_t GPoolAllocator::ReleaseFreePages(CellPool& pool)
{
    int64_t released = 0;
    GPoolPage** link = &pool.head;
    while (GPoolPage* page = *link) {
        if (page->freeCount == page->cellCount) {
            *link = page->next;
            DeletePage(page);
            released += static_cast<int64_t>(kPageSize);
            pool.allocCursor = nullptr;
            pool.freeCursor = nullptr;
        } else {
            link = &page->next;
        }
    }
    return released;
}

size_t GPoolAllocator::PageCount(size_t cellSize)
{
    AllocatorHold hold(busy_);
    if (cellSize == 0 || cellSize > kMaxCellSize || cellSize % 8 != 0)
        return 0;
    size_t count = 0;
    for (GPoolPage* page = pools_[cellSize / 8].head; page; page = page->next)
        ++count;
    return count;
}

size_t GPoolAllocator::CachedBlockCount()
{
    AllocatorHold hold(busy_);
    size_t count = 0;
    for (void* block : freeLists_) {
        for (; block; block = *static_cast<void**>(block))
            ++count;
    }
    return count;
}

int32_t GPoolAllocator::FreeCounter()
{
    AllocatorHold hold(busy_);
    return freeCounter_;
}
