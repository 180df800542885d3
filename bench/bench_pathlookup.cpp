// The file layer's per-item costs: a path's file reference, catalogue questions and the
// main-thread check, side by side with the system calls that answer the same questions
// (realpath + lstat, statx, a direct call), for a file eight folders deep, reached directly or
// through a folder link.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "compat/macos/FileRefCompat.h"
#include "base/text/GASCIIEncoding.h"
#include "base/core/GLibrary.h"
#include "base/platform/GMainThread.h"
#include "base/files/GPathName.h"
#include "base/text/GUTF8Encoding.h"
#include "base/text/GUnicodeEncoding.h"
#include "base/files/PMachOPathNameImp.h"

namespace {

std::string& Folder()
{
    static std::string folder;
    return folder;
}

std::string DeepFolder()
{
    return Folder() + "/d1/d2/d3/d4/d5/d6";
}

std::string DeepFile()
{
    return DeepFolder() + "/file";
}

GString Utf8(const std::string& bytes)
{
    return GString(bytes.data(), int32_t(bytes.size()), GUTF8Encoding::GetInstance(), true);
}

FSRef FileRef()
{
    FSRef ref;
    PMachOPathNameImp::PosixPathToFileRef(Utf8(DeepFile()), ref);
    return ref;
}

// Looks up an item that exists, once an iteration.
void LookUp(benchmark::State& state, const std::string& path)
{
    const GString text = Utf8(path);
    for (auto _ : state) {
        FSRef ref;
        if (PMachOPathNameImp::PosixPathToFileRef(text, ref) != 0)
            state.SkipWithError("lookup failed");
        benchmark::DoNotOptimize(ref);
    }
}

void BM_LookupOurs(benchmark::State& state)
{
    LookUp(state, DeepFile());
}

// What the lookup has to find out: the folder's real path and the item's status.
void BM_LookupRealpathLstat(benchmark::State& state)
{
    const std::string folder = DeepFolder();
    for (auto _ : state) {
        char* real = realpath(folder.c_str(), nullptr);
        const std::string path = std::string(real) + "/file";
        std::free(real);
        struct stat status;
        if (lstat(path.c_str(), &status) != 0)
            state.SkipWithError("lstat failed");
        benchmark::DoNotOptimize(status);
    }
}

// A folder link on the way: the kernel resolves the folder part.
void BM_LookupThroughLinkOurs(benchmark::State& state)
{
    LookUp(state, Folder() + "/link/d2/d3/d4/d5/d6/file");
}

void BM_LookupMissingOurs(benchmark::State& state)
{
    const GString text = Utf8(DeepFolder() + "/missing");
    for (auto _ : state) {
        FSRef ref;
        benchmark::DoNotOptimize(PMachOPathNameImp::PosixPathToFileRef(text, ref));
    }
}

// Permissions, dates and sizes: what a copy asks of every item.
void BM_CatalogInfoOurs(benchmark::State& state)
{
    const FSRef ref = FileRef();
    constexpr FSCatalogInfoBitmap which = kFSCatInfoPermissions | kFSCatInfoContentMod | kFSCatInfoDataSizes;
    for (auto _ : state) {
        FSCatalogInfo info;
        if (FSGetCatalogInfo(&ref, which, &info, nullptr, nullptr, nullptr) != 0)
            state.SkipWithError("catalogue information failed");
        benchmark::DoNotOptimize(info);
    }
}

void BM_CatalogInfoStatx(benchmark::State& state)
{
    const std::string path = DeepFile();
    for (auto _ : state) {
        struct statx status;
        if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &status) != 0)
            state.SkipWithError("statx failed");
        benchmark::DoNotOptimize(status);
    }
}

// The questions that need the volume table: volume, parent and name.
void BM_CatalogInfoVolumeOurs(benchmark::State& state)
{
    const FSRef ref = FileRef();
    for (auto _ : state) {
        FSCatalogInfo info;
        HFSUniStr255 name;
        if (FSGetCatalogInfo(&ref, kFSCatInfoVolume | kFSCatInfoParentDirID, &info, &name, nullptr, nullptr) != 0)
            state.SkipWithError("catalogue information failed");
        benchmark::DoNotOptimize(info);
    }
}

long Nothing(void* record)
{
    benchmark::DoNotOptimize(record);
    return 0;
}

void BM_MainThreadCallOurs(benchmark::State& state)
{
    int record = 0;
    for (auto _ : state)
        RunOnMainThread(&Nothing, &record);
}

void BM_MainThreadCallDirect(benchmark::State& state)
{
    int record = 0;
    for (auto _ : state)
        Nothing(&record);
}

BENCHMARK(BM_LookupOurs);
BENCHMARK(BM_LookupRealpathLstat);
BENCHMARK(BM_LookupThroughLinkOurs);
BENCHMARK(BM_LookupMissingOurs);
BENCHMARK(BM_CatalogInfoOurs);
BENCHMARK(BM_CatalogInfoStatx);
BENCHMARK(BM_CatalogInfoVolumeOurs);
BENCHMARK(BM_MainThreadCallOurs);
BENCHMARK(BM_MainThreadCallDirect);

}  // namespace

int main(int argc, char** argv)
{
    if (!GLibraryInit())
        return 1;
    char pattern[] = "/tmp/bench-pathlookup.XXXXXX";
    int result = 1;
    if (mkdtemp(pattern) != nullptr) {
        Folder() = std::filesystem::canonical(pattern).string();
        std::filesystem::create_directories(DeepFolder());
        std::ofstream(DeepFile()) << "x";
        std::filesystem::create_directory_symlink("d1", Folder() + "/link");
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(Folder(), ignored);
        result = 0;
    }
    GLibraryExit();
    return result;
}
