// The file handler on the standard data root (about 5,300 files, made once per run by
// tools/make-dataroot.py): its folder copy beside `cp -a` and `rsync -a`, and its removal beside
// `rm -rf`, in the page cache of the same run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QString>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchDataRoot.h"
#include "FileHandler.h"

namespace {

constexpr const char* kJobs = "1000";

using namespace BenchDataRoot;

size_t CountEntries(const std::string& folder)
{
    size_t count = 0;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        ++count;
    return count;
}

// One copy per iteration into a fresh target; the last copy must hold every entry of the source.
template <typename Copy>
void TimeCopies(benchmark::State& state, Copy copy)
{
    for (auto _ : state) {
        state.PauseTiming();
        RemoveTarget();
        state.ResumeTiming();
        if (!copy())
            state.SkipWithError("the copy failed");
    }
    if (CountEntries(Target()) != CountEntries(Source()))
        state.SkipWithError("the copy is incomplete");
    RemoveTarget();
}

// One removal per iteration of a tree made by `cp -a` outside the timing.
template <typename Remove>
void TimeRemovals(benchmark::State& state, Remove remove)
{
    for (auto _ : state) {
        state.PauseTiming();
        RemoveTarget();
        if (!Run({"cp", "-a", Source(), Target()}))
            state.SkipWithError("cp -a failed");
        state.ResumeTiming();
        if (!remove() || std::filesystem::exists(Target()))
            state.SkipWithError("the tree was not removed");
    }
    RemoveTarget();
}

void BM_CopyFileHandler(benchmark::State& state)
{
    Talmero::FileHandler handler;
    TimeCopies(state, [&] {
        return handler.copy(QString::fromStdString(Source()), QString::fromStdString(Target()), nullptr);
    });
}

void BM_CopyCpA(benchmark::State& state)
{
    TimeCopies(state, [] { return Run({"cp", "-a", Source(), Target()}); });
}

void BM_CopyRsyncA(benchmark::State& state)
{
    TimeCopies(state, [] { return Run({"rsync", "-a", Source() + "/", Target()}); });
}

void BM_RemoveFileHandler(benchmark::State& state)
{
    Talmero::FileHandler handler;
    TimeRemovals(state, [&] { return handler.remove(QString::fromStdString(Target()), true); });
}

void BM_RemoveRmRf(benchmark::State& state)
{
    TimeRemovals(state, [] { return Run({"rm", "-rf", Target()}); });
}

#define TREE_BENCHMARK(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)
TREE_BENCHMARK(BM_CopyFileHandler);
TREE_BENCHMARK(BM_CopyCpA);
TREE_BENCHMARK(BM_CopyRsyncA);
TREE_BENCHMARK(BM_RemoveFileHandler);
TREE_BENCHMARK(BM_RemoveRmRf);

}  // namespace

int main(int argc, char** argv)
{
    const int result = BenchDataRoot::RunBenchmarksWithDataRoot(
        "/tmp/bench-fileops.XXXXXX", [] { return Run({"/usr/bin/python3", GeneratorScript(), Source(), kJobs}); }, &argc, argv);
    return result;
}
