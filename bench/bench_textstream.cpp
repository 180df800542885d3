// Reading text files line by line and token by token: the library's reader stack
// (file stream, 1024-byte buffer, text reader) side by side with std::getline and operator>>.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "base/streams/GBin2TextStream.h"
#include "base/streams/GBufferedInStreamDecorator.h"
#include "base/streams/GFileInStream.h"
#include "base/core/GLibrary.h"
#include "base/files/GPathName.h"
#include "base/text/GPlatformEncoding.h"
#include "base/text/GSimpleEncoding.h"
#include "base/text/GString.h"
#include "base/text/GUTF8Encoding.h"
#include "base/text/GUnicodeEncoding.h"

namespace {

constexpr int32_t kBufferSize = 1024;  // what the preference and debug-settings readers use
constexpr size_t kFileBytes = 8 << 20;

// A started library with its encodings, and an 8 MiB file of short key-value lines. The file has
// no name in any folder (it is reached through its descriptor), so nothing is left behind even
// when the run is cut short.
class TextFile {
public:
    TextFile()
    {
        GLibraryInit();
        fd_ = open("/tmp", O_TMPFILE | O_RDWR, 0600);
        if (fd_ < 0)
            abort();
        path_ = "/proc/self/fd/" + std::to_string(fd_);
        std::string text;
        for (int i = 0; text.size() < kFileBytes; ++i) {
            text += "key" + std::to_string(i) + "  \"value with some words\" " + std::to_string(i * 7919 % 100000) +
                    " end\n";
            ++lines_;
        }
        if (write(fd_, text.data(), text.size()) != ssize_t(text.size()))
            abort();
        bytes_ = text.size();
    }
    ~TextFile() { close(fd_); }
    const std::string& Path() const { return path_; }
    size_t Bytes() const { return bytes_; }
    int64_t Lines() const { return lines_; }

private:
    int fd_ = -1;
    std::string path_;
    size_t bytes_ = 0;
    int64_t lines_ = 0;
};

const TextFile& File()
{
    static const TextFile file;
    return file;
}

// Arg 0: the UTF-8 encoding given; arg 1: detection (no mark: the system encoding).
GEncoding* EncodingOf(int64_t which)
{
    return which == 0 ? static_cast<GEncoding*>(GUTF8Encoding::GetInstance()) : nullptr;
}

// Every pass must have seen the whole file.
void Finish(benchmark::State& state, int64_t count, int64_t expected)
{
    if (count != expected)
        state.SkipWithError("wrong count");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(File().Bytes()));
}

using TextRead = bool (GBin2TextStream::*)(GString&);

void ReadOurs(benchmark::State& state, TextRead read, int64_t expected)
{
    const GPathName path(File().Path().c_str());
    int64_t count = 0;
    for (auto _ : state) {
        GFileInStream file(path);
        GBufferedInStreamDecorator buffered(&file, kBufferSize);
        GBin2TextStream text(&buffered, EncodingOf(state.range(0)));
        GString piece;
        count = 0;
        while ((text.*read)(piece) && !piece.IsEmpty())
            ++count;
    }
    Finish(state, count, expected);
}

template <typename Read>
void ReadStd(benchmark::State& state, Read read, int64_t expected)
{
    int64_t count = 0;
    for (auto _ : state) {
        std::ifstream in(File().Path(), std::ios::binary);
        std::string piece;
        count = 0;
        while (read(in, piece))
            ++count;
    }
    Finish(state, count, expected);
}

constexpr int64_t kTokensPerLine = 7;

void BM_ReadLine_Ours(benchmark::State& state)
{
    ReadOurs(state, &GBin2TextStream::ReadLine, File().Lines());
}
BENCHMARK(BM_ReadLine_Ours)->ArgName("detect")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReadLine_Getline(benchmark::State& state)
{
    ReadStd(
        state, [](std::istream& in, std::string& line) { return bool(std::getline(in, line)); }, File().Lines());
}
BENCHMARK(BM_ReadLine_Getline)->Unit(benchmark::kMillisecond);

void BM_ReadToken_Ours(benchmark::State& state)
{
    ReadOurs(state, &GBin2TextStream::ReadToken, File().Lines() * kTokensPerLine);
}
BENCHMARK(BM_ReadToken_Ours)->ArgName("detect")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReadToken_Stream(benchmark::State& state)
{
    ReadStd(
        state, [](std::istream& in, std::string& token) { return bool(in >> token); }, File().Lines() * kTokensPerLine);
}
BENCHMARK(BM_ReadToken_Stream)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
