// The file handler on the standard data root (about 5,300 files, made once per run by
// tools/make-dataroot.py): its folder copy beside `cp -a` and `rsync -a`, and its removal beside
// `rm -rf`, in the page cache of the same run; each group once more in alternation, for a machine
// whose disk other work keeps busy. The removal of a deep chain of folders beside `rm -rf` too, and
// its copy beside `cp -a`.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "BenchDataRoot.h"
#include "fileops/FileHandler.h"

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

// The same operations in alternation within each iteration, so that load from other work on the
// machine's disk, and the write-back of the tree just made, fall on each alike; a counter per
// operation gives its median time in ms, which a stall of the shared disk does not move.
using Timed = std::pair<const char*, std::function<bool()>>;

void TimeAlternately(benchmark::State& state, const std::function<bool()>& prepare,
                     const std::vector<Timed>& operations)
{
    std::vector<std::vector<double>> seconds(operations.size());
    size_t first = 0;
    for (auto _ : state) {
        double iteration = 0;
        // Each iteration starts with the next operation, so none always runs first.
        first = (first + 1) % operations.size();
        for (size_t step = 0; step < operations.size(); ++step) {
            const size_t i = (first + step) % operations.size();
            if (!prepare()) {
                state.SkipWithError("the tree could not be prepared");
                return;
            }
            const auto start = std::chrono::steady_clock::now();
            const bool done = operations[i].second();
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!done) {
                state.SkipWithError(operations[i].first);
                return;
            }
            seconds[i].push_back(took);
            iteration += took;
        }
        state.SetIterationTime(iteration);
    }
    for (size_t i = 0; i < operations.size(); ++i) {
        std::vector<double>& times = seconds[i];
        std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
        state.counters[operations[i].first] = times.empty() ? 0 : times[times.size() / 2] * 1000;
    }
    RemoveTarget();
}

void BM_CopyAlternately(benchmark::State& state)
{
    Talmero::FileHandler handler;
    const auto prepare = [] {
        RemoveTarget();
        return true;
    };
    const auto complete = [](bool copied) { return copied && CountEntries(Target()) == CountEntries(Source()); };
    TimeAlternately(state, prepare,
                    {{"FileHandler_ms",
                      [&] {
                          return complete(handler.copy(QString::fromStdString(Source()),
                                                       QString::fromStdString(Target()), nullptr));
                      }},
                     {"cp_a_ms",
                      [&] {
                          return complete(Run({"cp", "-a", Source(), Target()}));
                      }},
                     {"rsync_a_ms", [&] {
                          return complete(Run({"rsync", "-a", Source() + "/", Target()}));
                      }}});
}

void BM_RemoveAlternately(benchmark::State& state)
{
    Talmero::FileHandler handler;
    const auto prepare = [] {
        RemoveTarget();
        return Run({"cp", "-a", Source(), Target()});
    };
    const auto gone = [](bool removed) { return removed && !std::filesystem::exists(Target()); };
    TimeAlternately(state, prepare,
                    {{"FileHandler_ms", [&] { return gone(handler.remove(QString::fromStdString(Target()), true)); }},
                     {"rm_rf_ms", [&] {
                          return gone(Run({"rm", "-rf", Target()}));
                      }}});
}

// A chain of folders, each holding a file and the next folder, made outside the timing. The handler
// renames each folder aside before emptying it, which rm -rf does not; where the kernel's directory
// rename costs more the deeper the folder, that shows at the greater depth.
bool MakeDeepChain(const std::string& top, int levels)
{
    if (mkdir(top.c_str(), 0755) != 0)
        return false;
    int folder = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; folder >= 0 && level < levels; ++level) {
        const int file = openat(folder, "file", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (file < 0 || close(file) != 0 || mkdirat(folder, "d", 0755) != 0)
            break;
        const int inner = openat(folder, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(folder);
        folder = inner;
    }
    const bool made = folder >= 0;
    if (made)
        close(folder);
    return made;
}

void BM_RemoveDeepChainAlternately(benchmark::State& state)
{
    Talmero::FileHandler handler;
    const int levels = int(state.range(0));
    const auto prepare = [levels] { return Run({"rm", "-rf", Target()}) && MakeDeepChain(Target(), levels); };
    const auto gone = [](bool removed) { return removed && !std::filesystem::exists(Target()); };
    TimeAlternately(state, prepare,
                    {{"FileHandler_ms", [&] { return gone(handler.remove(QString::fromStdString(Target()), true)); }},
                     {"rm_rf_ms", [&] {
                          return gone(Run({"rm", "-rf", Target()}));
                      }}});
}

// The copy of such a chain beside cp -a: the handler walks it on its own stack with a bounded
// number of descriptors, going back up through "..". cp -a names each item by its whole path, so the
// chain stays within the longest path the kernel takes.
void BM_CopyDeepChainAlternately(benchmark::State& state)
{
    Talmero::FileHandler handler;
    const std::string chain = Folder() + "/chain-" + std::to_string(state.range(0));
    if (!std::filesystem::exists(chain) && !MakeDeepChain(chain, int(state.range(0)))) {
        state.SkipWithError("the chain could not be made");
        return;
    }
    const auto prepare = [] { return Run({"rm", "-rf", Target()}); };
    TimeAlternately(
        state, prepare,
        {{"FileHandler_ms",
          [&] { return handler.copy(QString::fromStdString(chain), QString::fromStdString(Target()), nullptr); }},
         {"cp_a_ms", [&] {
              return Run({"cp", "-a", chain, Target()});
          }}});
}

#define TREE_BENCHMARK(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)
TREE_BENCHMARK(BM_CopyFileHandler);
TREE_BENCHMARK(BM_CopyCpA);
TREE_BENCHMARK(BM_CopyRsyncA);
TREE_BENCHMARK(BM_RemoveFileHandler);
TREE_BENCHMARK(BM_RemoveRmRf);
BENCHMARK(BM_CopyAlternately)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(6.0);
BENCHMARK(BM_RemoveAlternately)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(6.0);
BENCHMARK(BM_RemoveDeepChainAlternately)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(4.0);
BENCHMARK(BM_CopyDeepChainAlternately)
    ->Arg(1000)
    ->Arg(1800)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(4.0);

}  // namespace

int main(int argc, char** argv)
{
    const int result = BenchDataRoot::RunBenchmarksWithDataRoot(
        "/tmp/bench-fileops.XXXXXX",
        [] {
            return Run({"/usr/bin/python3", GeneratorScript(), Source(), kJobs});
        },
        &argc, argv);
    return result;
}
