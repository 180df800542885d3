// Lookups in GHashTable beside std::unordered_map, same keys, hits and misses, a few sizes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "base/core/GHashTable.h"

namespace {

struct Keys {
    std::vector<uint32_t> present;  // even numbers
    std::vector<uint32_t> absent;   // odd numbers
};

Keys MakeKeys(int64_t n)
{
    std::mt19937 random{uint32_t(n)};
    Keys keys;
    for (int64_t i = 0; i < n; ++i) {
        const uint32_t key = uint32_t(random()) & ~1u;
        keys.present.push_back(key);
        keys.absent.push_back(key | 1u);
    }
    return keys;
}

template <class Map>
void Fill(Map& map, const std::vector<uint32_t>& keys)
{
    for (uint32_t key : keys) {
        if constexpr (std::is_same_v<Map, GHashTable<uint32_t, uint32_t>>)
            map.Set(key, key);
        else
            map[key] = key;
    }
}

template <class Map>
const uint32_t* Lookup(const Map& map, uint32_t key)
{
    if constexpr (std::is_same_v<Map, GHashTable<uint32_t, uint32_t>>) {
        return map.Find(key);
    } else {
        const auto it = map.find(key);
        return it == map.end() ? nullptr : &it->second;
    }
}

template <class Map, bool Hits>
void BM_Lookup(benchmark::State& state)
{
    const Keys keys = MakeKeys(state.range(0));
    Map map;
    Fill(map, keys.present);
    const std::vector<uint32_t>& probe = Hits ? keys.present : keys.absent;
    size_t i = 0;
    int64_t found = 0;
    for (auto _ : state) {
        found += Lookup(map, probe[i]) != nullptr;
        i = i + 1 == probe.size() ? 0 : i + 1;
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}

using GTableMap = GHashTable<uint32_t, uint32_t>;
using StdMap = std::unordered_map<uint32_t, uint32_t>;

BENCHMARK_TEMPLATE(BM_Lookup, GTableMap, true)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_Lookup, StdMap, true)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_Lookup, GTableMap, false)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_Lookup, StdMap, false)->Arg(100)->Arg(10000)->Arg(1000000);

}  // namespace

BENCHMARK_MAIN();
