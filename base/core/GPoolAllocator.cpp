// Implements the pool allocator: 32 KB pages of equal cells for small blocks, free lists for
// medium blocks and the heap beyond, and the per-thread caches that spare threads the lock. The
// heap is only asked outside the allocator's lock, because its new-handler compacts the allocator.

#include "GPoolAllocator.h"

#include <linux/membarrier.h>
#include <sched.h>
#include <sys/single_threaded.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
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

// How many blocks of a rounded size a thread cache keeps (about 4 KB of medium blocks, at least
// two), and how many it takes from the shared pools at once.
constexpr int32_t kCachedCells = 64;
constexpr int32_t kCachedMediumBytes = 4096;

constexpr int32_t CacheCapacity(uint32_t r)
{
    return r <= GPoolAllocator::kMaxCellSize
               ? kCachedCells
               : (int32_t(kCachedMediumBytes / r) > 2 ? int32_t(kCachedMediumBytes / r) : 2);
}

constexpr int32_t RefillCount(uint32_t r)
{
    return CacheCapacity(r) / 2;
}

// Frees a thread cache may count without the lock before it asks again (and is trimmed).
constexpr int32_t kFreeGrant = 1024;

// A draining thread must see every cache whose owner is in the middle of a change. The owners
// pay no fence for that: the drainer runs a barrier on every thread of the process instead, which
// makes each owner's pending store visible, or makes the owner see the drain.
bool RegisterForBarriers()
{
    static const bool registered = syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    return registered;
}

void RunBarrierOnEveryThread()
{
    if (syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0)
        return;
    // A process made by fork may have to register again.
    if (syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0 &&
        syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0)
        return;
    // Caches exist only where registration worked; a drain without the barrier could race an owner.
    std::abort();
}

}  // namespace

// Blocks and free counts that one thread keeps, so that its common allocations and frees take no
// lock and no atomic read-modify-write. The owner changes the lists only between Enter and Leave,
// or under the allocator's lock; a drain (under the lock) waits until no owner is between the two.
struct GPoolAllocator::ThreadCache {
    static constexpr size_t kLists = kMaxListSize / 8 + 1;  // index rounded size / 8

    std::atomic<bool> inUse{false};        // the owner is between Enter and Leave
    std::atomic<bool> drainWanted{false};  // a drain is running; the owner must take the lock
    int32_t freesLeft = 0;                 // counted frees granted and not yet made
    int32_t freesGranted = 0;
    ThreadCache* previous = nullptr;
    ThreadCache* next = nullptr;
    void* lists[kLists] = {};

    bool Enter()
    {
        inUse.store(true, std::memory_order_relaxed);
        // Only the compiler must keep the load below after the store: see RunBarrierOnEveryThread.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (__builtin_expect(!drainWanted.load(std::memory_order_acquire), 1))
            return true;
        Leave();
        return false;
    }

    void Leave() { inUse.store(false, std::memory_order_release); }

    // A cached block of rounded size r; null when there is none or a drain is running.
    void* Take(uint32_t r)
    {
        if (!Enter())
            return nullptr;
        void*& head = lists[r / 8];
        void* block = head;
        if (__builtin_expect(block != nullptr, 1))
            head = *static_cast<void**>(block);
        Leave();
        return block;
    }

    // Keeps a freed block and counts the free; false when the cache has no granted frees left (the
    // lists are trimmed to their capacity then) or a drain is running.
    bool Put(void* p, uint32_t r)
    {
        if (!Enter())
            return false;
        const bool kept = freesLeft > 0;
        if (__builtin_expect(kept, 1)) {
            PushLink(lists[r / 8], p);
            --freesLeft;
        }
        Leave();
        return kept;
    }
};

namespace {

// The calling thread's cache of the process-wide allocator (the only one that keeps caches).
thread_local GPoolAllocator::ThreadCache* tlsCache = nullptr;
// Set once the thread's cache has been given back at its exit: later uses take the lock.
thread_local bool tlsCacheRetired = false;

}  // namespace

// Gives the thread's cache back when the thread ends.
class ThreadCacheRetirer {
public:
    void Arm() {}
    ~ThreadCacheRetirer()
    {
        GPoolAllocator::ThreadCache* cache = tlsCache;
        tlsCache = nullptr;
        tlsCacheRetired = true;
        if (cache != nullptr)
            GPoolAllocator::GetInstance()->RetireThreadCache(cache);
    }
};

namespace {

thread_local ThreadCacheRetirer tlsRetirer;

}  // namespace

GPoolAllocator* GPoolAllocator::CreateInstance()
{
    GPoolAllocator* allocator = new GPoolAllocator;
    allocator->PrepareForLowMemory();
    allocator->useThreadCaches_ = true;
    return allocator;
}

// While the process has one thread the allocator takes no lock anyway; after that, each thread of
// the process-wide instance gets a cache on its first use. Null when the thread goes without.
inline GPoolAllocator::ThreadCache* GPoolAllocator::NewCacheOfThisThread()
{
    if (__builtin_expect(__libc_single_threaded, 1) || !useThreadCaches_ || tlsCache != nullptr)
        return nullptr;
    return CreateThreadCache();
}

// Null when the thread has given its cache back already (it is ending) or the system offers no
// process-wide barrier; such a thread takes the lock for every operation.
GPoolAllocator::ThreadCache* GPoolAllocator::CreateThreadCache()
{
    if (tlsCacheRetired || !RegisterForBarriers())
        return nullptr;
    tlsRetirer.Arm();  // its destructor gives the cache back at the thread's end
    // From the ordinary heap, outside the lock: the cache is never part of the pools it serves.
    // Without memory for it the thread takes the lock for now; a free must not throw.
    ThreadCache* cache = nullptr;
    try {
        cache = new ThreadCache;
    } catch (...) {
        return nullptr;
    }
    {
        AllocatorHold hold(busy_);
        cache->next = threadCaches_;
        if (threadCaches_ != nullptr)
            threadCaches_->previous = cache;
        threadCaches_ = cache;
    }
    tlsCache = cache;
    return cache;
}

void GPoolAllocator::RetireThreadCache(ThreadCache* cache)
{
    {
        AllocatorHold hold(busy_);
        DrainCache(*cache);
        if (cache->previous != nullptr)
            cache->previous->next = cache->next;
        else
            threadCaches_ = cache->next;
        if (cache->next != nullptr)
            cache->next->previous = cache->previous;
    }
    delete cache;
}

// The cache had no block of this size (or a drain was running): take a few from the shared pools
// under the lock, and ask the heap outside it when they have none either.
void* GPoolAllocator::AllocateAndRefill(ThreadCache& cache, size_t n)
{
    const uint32_t r = RoundedSize(n);
    {
        AllocatorHold hold(busy_);
        MoveToCache(cache, r, RefillCount(r));
        if (void* block = TakeCached(cache.lists[r / 8]))
            return block;
    }
    return AllocateFromHeap(n);
}

void GPoolAllocator::MoveToCache(ThreadCache& cache, uint32_t r, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        void* block = r <= kMaxCellSize ? TakeCell(pools_[r / 8]) : TakeCached(freeLists_[r / 8]);
        if (block == nullptr)
            break;
        PushLink(cache.lists[r / 8], block);
    }
}

// The cache had no granted frees left (or a drain was running): under the lock, the lists are
// trimmed to their capacity, the free is counted and the block kept. A cache so holds at most its
// capacity plus the frees of one grant.
void GPoolAllocator::FreeAndMakeRoom(ThreadCache& cache, void* p, size_t n)
{
    const uint32_t r = RoundedSize(n);
    AllocatorHold hold(busy_);
    if (cache.freesLeft == 0) {
        CommitFreeCount(cache);
        GrantFreeCount(cache);
        TrimCache(cache);
    }
    PushLink(cache.lists[r / 8], p);
    if (cache.freesLeft > 0)
        --cache.freesLeft;
    else
        CountFreeLocked();  // near the automatic compaction: counted one by one
}

// Each list keeps its most recently freed blocks, up to its capacity.
void GPoolAllocator::TrimCache(ThreadCache& cache)
{
    for (size_t index = 0; index < ThreadCache::kLists; ++index) {
        void** link = &cache.lists[index];
        for (int32_t kept = CacheCapacity(uint32_t(index * 8)); kept > 0 && *link != nullptr; --kept)
            link = static_cast<void**>(*link);
        void* rest = *link;
        *link = nullptr;
        while (rest != nullptr) {
            void* block = rest;
            rest = *static_cast<void**>(block);
            ReturnBlock(block, index * 8);
        }
    }
}

// Under the lock: every cache's blocks go back to the shared pools and its counted frees into the
// counter, so that compaction and the statistics see everything.
void GPoolAllocator::DrainThreadCaches()
{
    if (threadCaches_ == nullptr)
        return;
    // After fork only this thread runs; a cache of a thread that is gone cannot be in use.
    const bool othersMayRun = !__libc_single_threaded;
    bool othersHaveCaches = false;
    for (ThreadCache* cache = threadCaches_; cache != nullptr; cache = cache->next) {
        cache->drainWanted.store(true, std::memory_order_seq_cst);
        othersHaveCaches = othersHaveCaches || cache != tlsCache;
    }
    if (othersMayRun && othersHaveCaches)
        RunBarrierOnEveryThread();
    for (ThreadCache* cache = threadCaches_; cache != nullptr; cache = cache->next) {
        for (int spins = 0; othersMayRun && cache->inUse.load(std::memory_order_acquire); ++spins) {
            if (spins < 64)
                CpuRelax();
            else
                sched_yield();
        }
        DrainCache(*cache);
    }
    for (ThreadCache* cache = threadCaches_; cache != nullptr; cache = cache->next)
        cache->drainWanted.store(false, std::memory_order_release);
}

void GPoolAllocator::DrainCache(ThreadCache& cache)
{
    for (size_t index = 0; index < ThreadCache::kLists; ++index) {
        while (void* block = TakeCached(cache.lists[index]))
            ReturnBlock(block, index * 8);
    }
    CommitFreeCount(cache);
}

void GPoolAllocator::CommitFreeCount(ThreadCache& cache)
{
    freeCounter_ += cache.freesGranted - cache.freesLeft;
    grantedFrees_ -= cache.freesGranted;
    cache.freesGranted = 0;
    cache.freesLeft = 0;
}

// Only from the room left before the next automatic compaction; none when it is used up.
void GPoolAllocator::GrantFreeCount(ThreadCache& cache)
{
    const int64_t room = int64_t(kAutoCompactFrees) - freeCounter_ - grantedFrees_;
    const int32_t grant = int32_t(room < kFreeGrant ? (room > 0 ? room : 0) : kFreeGrant);
    cache.freesGranted = grant;
    cache.freesLeft = grant;
    grantedFrees_ += grant;
}

// One counted free under the lock. The counted free that finds the counter already at the limit
// compacts in full; frees granted to caches and not yet counted are gathered first when they could
// make the difference.
void GPoolAllocator::CountFreeLocked()
{
    if (grantedFrees_ > 0 && freeCounter_ + grantedFrees_ >= kAutoCompactFrees)
        DrainThreadCaches();
    if (freeCounter_ >= kAutoCompactFrees) {
        freeCounter_ = 0;
        freeCounterAtIdleCompaction_ = -1;
        CompactLocked(-1);
    } else {
        ++freeCounter_;
    }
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
    ThreadCache* cache = tlsCache;
    if (__builtin_expect(cache != nullptr && useThreadCaches_ && n <= kMaxListSize, 1)) {
        if (void* block = cache->Take(RoundedSize(n)))
            return block;
        return AllocateAndRefill(*cache, n);
    }
    return AllocateWithoutCache(n);
}

// The shared pools and lists, under the lock once threads exist; a thread's first use makes its cache.
void* GPoolAllocator::AllocateWithoutCache(size_t n)
{
    if (__builtin_expect(n <= kMaxListSize, 1)) {
        const uint32_t r = RoundedSize(n);
        if (ThreadCache* cache = NewCacheOfThisThread())
            return AllocateAndRefill(*cache, n);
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
    ThreadCache* cache = tlsCache;
    if (__builtin_expect(cache != nullptr && useThreadCaches_ && p && n <= kMaxListSize, 1)) {
        if (!cache->Put(p, RoundedSize(n)))
            FreeAndMakeRoom(*cache, p, n);
        return;
    }
    FreeWithoutCache(p, n);
}

void GPoolAllocator::FreeWithoutCache(void* p, size_t n)
{
    if (__builtin_expect(p && n <= kMaxListSize, 1)) {
        if (ThreadCache* cache = NewCacheOfThisThread()) {
            FreeAndMakeRoom(*cache, p, n);
            return;
        }
        const bool locked = LockAllocator(busy_);
        const bool compactionDue = freeCounter_ + grantedFrees_ >= kAutoCompactFrees;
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
    CountFreeLocked();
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
    // Frees that thread caches counted show in the counter only once gathered. Caches hold no
    // granted frees again until they free, so an idle process gathers nothing after one tick.
    if (grantedFrees_ > 0)
        DrainThreadCaches();
    if (freeCounter_ == freeCounterAtIdleCompaction_)
        return;
    int32_t left = kIdleLimit;
    CompactLocked(kIdleLimit, &left);
    // A compaction that stopped at its limit leaves blocks for the next tick.
    freeCounterAtIdleCompaction_ = left > 0 ? freeCounter_ : -1;
}

int64_t GPoolAllocator::CompactLocked(int32_t limit, int32_t* left)
{
    DrainThreadCaches();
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
    DrainThreadCaches();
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
    DrainThreadCaches();
    return freeCounter_;
}
