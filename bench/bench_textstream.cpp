// Reading text files line by line and token by token: the library's reader stack
// (file stream, 1024-byte buffer, text reader) side by side with std::getline and operator>>.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "GBin2TextStream.h"
#include "GBufferedInStreamDecorator.h"
#include "GFileInStream.h"
#include "GLibrary.h"
#include "GPathName.h"
#include "GPlatformEncoding.h"
#include "GSimpleEncoding.h"
#include "GString.h"
#include "GUTF8Encoding.h"
#include "GUnicodeEncoding.h"

namespace {

constexpr int32_t kBufferSize = 1024;  // what the preference and debug-settings readers use
constexpr size_t kFileBytes = 8 << 20;

// A started library with its encodings, and an 8 MiB file of short key-value lines in a private folder.
class TextFile {
public:
    TextFile() {
        GLibraryInit();
        char folder[] = "/tmp/bench_textstream.XXXXXX";
        if (mkdtemp(folder) == nullptr)
            abort();
        folder_ = folder;
        path_ = folder_ + "/lines.txt";
        std::ofstream out(path_, std::ios::binary);
        size_t written = 0;
        for (int i = 0; written < kFileBytes; ++i) {
            const std::string line = "key" + std::to_string(i) + "  \"value with some words\" " +
                                     std::to_string(i * 7919 % 100000) + " end\n";
            out << line;
            written += line.size();
            ++lines_;
        }
        bytes_ = written;
    }
    ~TextFile() {
        unlink(path_.c_str());
        rmdir(folder_.c_str());
    }
    const std::string& Path() const { return path_; }
    size_t Bytes() const { return bytes_; }
    int64_t Lines() const { return lines_; }

private:
    std::string folder_;
    std::string path_;
    size_t bytes_ = 0;
    int64_t lines_ = 0;
};

const TextFile& File() {
    static const TextFile file;
    return file;
}

// Arg 0: the UTF-8 encoding given; arg 1: detection (no mark: the system encoding).
GEncoding* EncodingOf(int64_t which) {
    return which == 0 ? static_cast<GEncoding*>(GUTF8Encoding::GetInstance()) : nullptr;
}

// Every pass must have seen the whole file.
void Finish(benchmark::State& state, int64_t count, int64_t expected) {
    if (count != expected)
        state.SkipWithError("wrong count");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(File().Bytes()));
}

using TextRead = bool (GBin2TextStream::*)(GString&);

void ReadOurs(benchmark::State& state, TextRead read, int64_t expected) {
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
void ReadStd(benchmark::State& state, Read read, int64_t expected) {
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

void BM_ReadLine_Ours(benchmark::State& state) {
    ReadOurs(state, &GBin2TextStream::ReadLine, File().Lines());
}
BENCHMARK(BM_ReadLine_Ours)->ArgName("detect")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReadLine_Getline(benchmark::State& state) {
    ReadStd(state, [](std::istream& in, std::string& line) { return bool(std::getline(in, line)); }, File().Lines());
}
BENCHMARK(BM_ReadLine_Getline)->Unit(benchmark::kMillisecond);

void BM_ReadToken_Ours(benchmark::State& state) {
    ReadOurs(state, &GBin2TextStream::ReadToken, File().Lines() * kTokensPerLine);
}
BENCHMARK(BM_ReadToken_Ours)->ArgName("detect")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReadToken_Stream(benchmark::State& state) {
    ReadStd(state, [](std::istream& in, std::string& token) { return bool(in >> token); },
            File().Lines() * kTokensPerLine);
}
BENCHMARK(BM_ReadToken_Stream)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
