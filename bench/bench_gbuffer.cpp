// GBuffer appends against std::string: single bytes, short strings, number texts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "base/core/GBuffer.h"

namespace {

constexpr int kCount = 1000;

// Builds one text of kCount appended items per iteration.
template <class Text, class AppendItem>
void RunAppends(benchmark::State& state, AppendItem appendItem)
{
    for (auto _ : state) {
        Text text;
        for (int i = 0; i < kCount; ++i)
            appendItem(text, i);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void GBufferAppendBytes(benchmark::State& state)
{
    RunAppends<GBuffer>(state, [](GBuffer& b, int i) { b.Append(char('a' + i % 26)); });
}

void StdStringAppendBytes(benchmark::State& state)
{
    RunAppends<std::string>(state, [](std::string& s, int i) { s.push_back(char('a' + i % 26)); });
}

void GBufferAppendShortStrings(benchmark::State& state)
{
    RunAppends<GBuffer>(state, [](GBuffer& b, int) { b.Append("key=value;"); });
}

void StdStringAppendShortStrings(benchmark::State& state)
{
    RunAppends<std::string>(state, [](std::string& s, int) { s.append("key=value;"); });
}

void GBufferAppendIntegers(benchmark::State& state)
{
    RunAppends<GBuffer>(state, [](GBuffer& b, int i) { b.Append(GBuffer(int32_t(i * 7919))); });
}

void StdStringAppendIntegers(benchmark::State& state)
{
    RunAppends<std::string>(state, [](std::string& s, int i) { s += std::to_string(i * 7919); });
}

void GBufferAppendDecimals(benchmark::State& state)
{
    GBuffer number;
    RunAppends<GBuffer>(state, [&number](GBuffer& b, int i) {
        number.SetNumber(2, i * 0.37);
        b.Append(number);
    });
}

// The peer: printf with two decimals (it keeps trailing zeros, which GBuffer drops).
void StdStringAppendDecimals(benchmark::State& state)
{
    RunAppends<std::string>(state, [](std::string& s, int i) {
        char text[64];
        const int n = std::snprintf(text, sizeof text, "%.2f", i * 0.37);
        s.append(text, size_t(n));
    });
}

}  // namespace

BENCHMARK(GBufferAppendBytes);
BENCHMARK(StdStringAppendBytes);
BENCHMARK(GBufferAppendShortStrings);
BENCHMARK(StdStringAppendShortStrings);
BENCHMARK(GBufferAppendIntegers);
BENCHMARK(StdStringAppendIntegers);
BENCHMARK(GBufferAppendDecimals);
BENCHMARK(StdStringAppendDecimals);

BENCHMARK_MAIN();
