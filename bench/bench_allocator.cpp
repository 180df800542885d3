// The pool allocator against the C library's malloc and mimalloc: allocate/free pairs per size,
// a batch of blocks freed in LIFO, FIFO and random order, and pairs in a multi-threaded process.
#include <benchmark/benchmark.h>
#include <mimalloc.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "base/core/GPoolAllocator.h"

namespace {

struct Pool {
    static void* Allocate(size_t n) { return GPoolAllocator::GetInstance()->Allocate(n); }
    static void Free(void* p, size_t n) { GPoolAllocator::GetInstance()->Free(p, n); }
};

struct Malloc {
    static void* Allocate(size_t n) { return std::malloc(n); }
    static void Free(void* p, size_t) { std::free(p); }
};

struct Mimalloc {
    static void* Allocate(size_t n) { return mi_malloc(n); }
    static void Free(void* p, size_t) { mi_free(p); }
};

// One iteration is one allocation and its free.
template <class A>
void Pair(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    A::Free(A::Allocate(size), size);  // warm the pool page or free list
    for (auto _ : state) {
        void* p = A::Allocate(size);
        benchmark::DoNotOptimize(p);
        A::Free(p, size);
    }
}

void PairSizes(benchmark::internal::Benchmark* b)
{
    for (int size = 8; size <= 128; size += 8)
        b->Arg(size);
    for (int size : {256, 1024, 2048})
        b->Arg(size);
}

BENCHMARK_TEMPLATE(Pair, Pool)->Apply(PairSizes);
BENCHMARK_TEMPLATE(Pair, Malloc)->Apply(PairSizes);
BENCHMARK_TEMPLATE(Pair, Mimalloc)->Apply(PairSizes);

enum Order { kLifo, kFifo, kRandom };
constexpr size_t kBatch = 1000;

// One iteration allocates kBatch blocks of one size and frees them in the given order;
// the reported time per item is the time of one allocate/free pair.
template <class A>
void Batch(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    const Order order = static_cast<Order>(state.range(1));
    std::vector<size_t> freeOrder(kBatch);
    std::iota(freeOrder.begin(), freeOrder.end(), size_t{0});
    if (order == kLifo)
        std::reverse(freeOrder.begin(), freeOrder.end());
    else if (order == kRandom)
        std::shuffle(freeOrder.begin(), freeOrder.end(), std::mt19937(12345));
    std::vector<void*> blocks(kBatch);
    for (auto _ : state) {
        for (void*& p : blocks)
            p = A::Allocate(size);
        benchmark::DoNotOptimize(blocks.data());
        for (size_t i : freeOrder)
            A::Free(blocks[i], size);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatch));
    state.counters["ns_per_pair"] = benchmark::Counter(
        static_cast<double>(kBatch), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BatchCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"size", "order"});
    for (int size : {16, 64, 128, 512})
        for (int order : {kLifo, kFifo, kRandom})
            b->Args({size, order});
}

BENCHMARK_TEMPLATE(Batch, Pool)->Apply(BatchCases);
BENCHMARK_TEMPLATE(Batch, Malloc)->Apply(BatchCases);
BENCHMARK_TEMPLATE(Batch, Mimalloc)->Apply(BatchCases);

// The pairs again once the process has started a thread; from then on the pool works through
// its per-thread caches.
// Registered last: from here on every benchmark in this process runs multi-threaded.
template <class A>
void PairWithThreads(benchmark::State& state)
{
    std::thread([] {}).join();
    Pair<A>(state);
}

void ThreadedSizes(benchmark::internal::Benchmark* b)
{
    for (int size : {16, 64, 128, 1024})
        b->Arg(size);
}

BENCHMARK_TEMPLATE(PairWithThreads, Pool)->Apply(ThreadedSizes);
BENCHMARK_TEMPLATE(PairWithThreads, Malloc)->Apply(ThreadedSizes);
BENCHMARK_TEMPLATE(PairWithThreads, Mimalloc)->Apply(ThreadedSizes);

}  // namespace

BENCHMARK_MAIN();
