// Copying and deleting a data-root-like tree (about 5,300 files in job folders, flows, logs and a
// few 16 MiB files, made once per run by tools/make-dataroot.py): the library's folder copy
// and delete side by side with `cp -a` and `rm -rf`, in the page cache of the same run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchDataRoot.h"
#include "base/text/GASCIIEncoding.h"
#include "base/files/GFileSystem.h"
#include "base/core/GLibrary.h"
#include "base/files/GPathName.h"
#include "base/text/GPlatformEncoding.h"
#include "base/text/GUTF8Encoding.h"
#include "base/text/GUnicodeEncoding.h"
#include "base/text/PMacPlatformEncoding.h"

namespace {

constexpr const char* kJobs = "1000";

using namespace BenchDataRoot;

GPathName PathOf(const std::string& text)
{
    return GPathName(GString(text.data(), int32_t(text.size()), GUTF8Encoding::GetInstance(), true));
}

void CopyWithCp(benchmark::State& state)
{
    if (!Run({"cp", "-a", Source(), Target()}))
        state.SkipWithError("cp -a failed");
}

// Times copy(source, target) into a target removed before each run (not timed).
template <class Copy>
void TimeCopies(benchmark::State& state, Copy copy)
{
    const GPathName source = PathOf(Source());
    const GPathName target = PathOf(Target());
    for (auto _ : state) {
        state.PauseTiming();
        RemoveTarget();
        state.ResumeTiming();
        copy(source, target);
    }
    RemoveTarget();
}

void BM_CopyOurs(benchmark::State& state)
{
    TimeCopies(state, [](const GPathName& source, const GPathName& target) {
        GFileSystem::CopyFolderContents(source, target, false);
    });
}

// What the file handler does for a folder: contents, then folder dates and permissions (which
// `cp -a` keeps as well).
void BM_CopyOursWithFolderAttributes(benchmark::State& state)
{
    TimeCopies(state, [](const GPathName& source, const GPathName& target) {
        GFileSystem::CopyFolderContents(source, target, true);
        GFileSystem::CopyFolderDates(source, target);
        GFileSystem::CopyFolderPermissions(source, target);
    });
}

// The same in one walk of the tree.
void BM_CopyOursContentsAndAttributes(benchmark::State& state)
{
    TimeCopies(state, [](const GPathName& source, const GPathName& target) {
        GFileSystem::CopyFolderContentsAndAttributes(source, target, true);
    });
}

void BM_CopyCpA(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        RemoveTarget();
        state.ResumeTiming();
        CopyWithCp(state);
    }
    RemoveTarget();
}

void BM_DeleteOurs(benchmark::State& state)
{
    const GPathName target = PathOf(Target());
    for (auto _ : state) {
        state.PauseTiming();
        RemoveTarget();
        CopyWithCp(state);
        state.ResumeTiming();
        if (!GFileSystem::DeleteFolder(target, -1, 10) || std::filesystem::exists(Target()))
            state.SkipWithError("the tree was not deleted");
    }
    RemoveTarget();
}

void BM_DeleteRmRf(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        RemoveTarget();
        CopyWithCp(state);
        state.ResumeTiming();
        if (!Run({"rm", "-rf", Target()}))
            state.SkipWithError("rm -rf failed");
    }
    RemoveTarget();
}

#define TREE_BENCHMARK(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)
TREE_BENCHMARK(BM_CopyOurs);
TREE_BENCHMARK(BM_CopyOursWithFolderAttributes);
TREE_BENCHMARK(BM_CopyOursContentsAndAttributes);
TREE_BENCHMARK(BM_CopyCpA);
TREE_BENCHMARK(BM_DeleteOurs);
TREE_BENCHMARK(BM_DeleteRmRf);

}  // namespace

int main(int argc, char** argv)
{
    if (!GLibraryInit())
        return 1;
    const int result = BenchDataRoot::RunBenchmarksWithDataRoot(
        "/tmp/bench-copytree.XXXXXX",
        [] {
            return Run({"/usr/bin/python3", GeneratorScript(), Source(), kJobs});
        },
        &argc, argv);
    GLibraryExit();
    return result;
}
