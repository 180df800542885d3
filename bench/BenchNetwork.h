#pragma once

// Shared parts of the network benchmarks: the kit started and ended around its timed run, and a
// peer program timed once an iteration, both reporting the bytes each iteration moved.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/BenchRun.h"
#include "network/core/GNNetwork.h"

namespace BenchNetwork {

// Runs the kit's timed part between the kit's start and end.
template <class KitRun>
void TimeKit(benchmark::State& state, int64_t bytesPerIteration, KitRun run)
{
    GNNetworkInit(0);
    run();
    GNNetworkTerminate();
    state.SetBytesProcessed(int64_t(state.iterations()) * bytesPerIteration);
}

// Runs the peer command once an iteration; its first failure ends the run with `failure`.
inline void TimePeer(benchmark::State& state, int64_t bytesPerIteration, const std::vector<std::string>& command,
                     const char* failure)
{
    for (auto _ : state) {
        if (!BenchRun::Run(command)) {
            state.SkipWithError(failure);
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytesPerIteration);
}

}  // namespace BenchNetwork
