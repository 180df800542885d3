// Sequential file reads and writes: the library's file streams side by side with read(2)/write(2)
// and std::fstream, over the same 8 MiB file in the page cache, for a few buffer sizes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/text/GASCIIEncoding.h"
#include "base/core/GBuffer.h"
#include "base/streams/GFileInStream.h"
#include "base/streams/GFileOutStream.h"
#include "base/core/GLibrary.h"
#include "base/files/GPathName.h"
#include "base/text/GUTF8Encoding.h"
#include "base/text/GUnicodeEncoding.h"

namespace {

constexpr int64_t kFileSize = 8 << 20;

std::string& Folder()
{
    static std::string folder;
    return folder;
}

std::string FilePath(const char* name)
{
    return Folder() + "/" + name;
}

const GBuffer& Chunk(int64_t size)
{
    static GBuffer chunk;
    if (chunk.GetLength() != size) {
        std::vector<char> bytes(static_cast<size_t>(size));
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 31);
        chunk.Assign(bytes.data(), int32_t(size));
    }
    return chunk;
}

void Report(benchmark::State& state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileSize);
}

void BM_WriteOurs(benchmark::State& state)
{
    const GBuffer& chunk = Chunk(state.range(0));
    const GPathName path(FilePath("ours-write").c_str());
    for (auto _ : state) {
        GFileOutStream out(path, true);
        for (int64_t done = 0; done < kFileSize; done += chunk.GetLength())
            out.Write(chunk);
    }
    Report(state);
}

void BM_WriteSystem(benchmark::State& state)
{
    const GBuffer& chunk = Chunk(state.range(0));
    const std::string path = FilePath("system-write");
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        for (int64_t done = 0; done < kFileSize; done += chunk.GetLength())
            benchmark::DoNotOptimize(write(fd, chunk.GetBytes(), size_t(chunk.GetLength())));
        close(fd);
    }
    Report(state);
}

void BM_WriteFstream(benchmark::State& state)
{
    const GBuffer& chunk = Chunk(state.range(0));
    const std::string path = FilePath("fstream-write");
    for (auto _ : state) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (int64_t done = 0; done < kFileSize; done += chunk.GetLength())
            out.write(chunk.GetBytes(), chunk.GetLength());
    }
    Report(state);
}

// The file every reader reads, written once.
const std::string& ReadSource()
{
    static const std::string path = [] {
        const std::string p = FilePath("source");
        std::ofstream out(p, std::ios::binary);
        const GBuffer& chunk = Chunk(1 << 20);
        for (int64_t done = 0; done < kFileSize; done += chunk.GetLength())
            out.write(chunk.GetBytes(), chunk.GetLength());
        return p;
    }();
    return path;
}

void BM_ReadOurs(benchmark::State& state)
{
    const GPathName path(ReadSource().c_str());
    const int32_t size = int32_t(state.range(0));
    GBuffer out;
    for (auto _ : state) {
        GFileInStream in(path);
        while (in.Read(out, size) > 0)
            benchmark::DoNotOptimize(out.GetBytes());
    }
    Report(state);
}

void BM_ReadSystem(benchmark::State& state)
{
    const std::string& path = ReadSource();
    std::vector<char> buffer(size_t(state.range(0)));
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        while (read(fd, buffer.data(), buffer.size()) > 0)
            benchmark::DoNotOptimize(buffer.data());
        close(fd);
    }
    Report(state);
}

void BM_ReadFstream(benchmark::State& state)
{
    const std::string& path = ReadSource();
    std::vector<char> buffer(size_t(state.range(0)));
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0)
            benchmark::DoNotOptimize(buffer.data());
    }
    Report(state);
}

#define BUFFER_SIZES RangeMultiplier(16)->Range(4 << 10, 1 << 20)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_WriteOurs)->BUFFER_SIZES;
BENCHMARK(BM_WriteSystem)->BUFFER_SIZES;
BENCHMARK(BM_WriteFstream)->BUFFER_SIZES;
BENCHMARK(BM_ReadOurs)->BUFFER_SIZES;
BENCHMARK(BM_ReadSystem)->BUFFER_SIZES;
BENCHMARK(BM_ReadFstream)->BUFFER_SIZES;

}  // namespace

int main(int argc, char** argv)
{
    if (!GLibraryInit())
        return 1;
    char pattern[] = "/tmp/bench-filestream.XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    Folder() = pattern;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
    GLibraryExit();
    return 0;
}
