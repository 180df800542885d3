// UTF-8 to and from UTF-16: the library's UTF-8 encoding side by side with ICU's converters.
#include <benchmark/benchmark.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/core/GBuffer.h"
#include "base/text/GUTF8Encoding.h"
#include "base/text/GUnicodeEncoding.h"

namespace {

// About 64 KiB of UTF-8 made of one kind of text.
std::string MakeText(int kind)
{
    static const char* const pieces[] = {
        "The quick brown fox jumps over the lazy dog; /Users/shared/Jobs/ticket-0042.xml ",
        "D\xC3\xA9j\xC3\xA0 vu: \xC3\xA9t\xC3\xA9, Stra\xC3\x9F"
        "e, \xC3\xBC"
        "ber Gr\xC3\xB6\xC3\x9F"
        "e, na\xC3\xAFve ",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88\xE3\x80\x82",
        "\xF0\x9F\x98\x80\xF0\x9F\x8E\x89 ok \xF0\x9F\x91\x8D\xF0\x9F\x9A\x80 ",
    };
    std::string text;
    while (text.size() < 65536)
        text += pieces[kind];
    return text;
}

const char* const kKindNames[] = {"ascii", "latin", "cjk", "emoji"};

struct Texts {
    GBuffer utf8;
    GBuffer utf16;
    std::vector<UChar> icuUtf16;
};

const Texts& TextsOf(int kind)
{
    static std::vector<Texts> all = [] {
        std::vector<Texts> texts(4);
        GUTF8Encoding utf8;
        for (int k = 0; k < 4; ++k) {
            const std::string text = MakeText(k);
            texts[k].utf8.Assign(text.data(), int32_t(text.size()));
            utf8.ToUnicode(texts[k].utf8, nullptr, texts[k].utf16);
            const auto* units = reinterpret_cast<const UChar*>(texts[k].utf16.GetBytes());
            texts[k].icuUtf16.assign(units, units + texts[k].utf16.GetLength() / 2);
        }
        return texts;
    }();
    return all[size_t(kind)];
}

void BM_DecodeOurs(benchmark::State& state)
{
    const Texts& texts = TextsOf(int(state.range(0)));
    const GUTF8Encoding* utf8 = new GUTF8Encoding;
    GBuffer out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(utf8->ToUnicode(texts.utf8, nullptr, out));
        benchmark::DoNotOptimize(out.GetBytes());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * texts.utf8.GetLength());
    state.SetLabel(kKindNames[state.range(0)]);
    delete utf8;
}

void BM_DecodeICU(benchmark::State& state)
{
    const Texts& texts = TextsOf(int(state.range(0)));
    std::vector<UChar> out(size_t(texts.utf8.GetLength()));
    for (auto _ : state) {
        int32_t length = 0;
        UErrorCode error = U_ZERO_ERROR;
        u_strFromUTF8(out.data(), int32_t(out.size()), &length, texts.utf8.GetBytes(), texts.utf8.GetLength(), &error);
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * texts.utf8.GetLength());
    state.SetLabel(kKindNames[state.range(0)]);
}

void BM_EncodeOurs(benchmark::State& state)
{
    const Texts& texts = TextsOf(int(state.range(0)));
    const GUTF8Encoding* utf8 = new GUTF8Encoding;
    const GUnicodeEncoding* unicode = new GUnicodeEncoding;
    GBuffer out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(utf8->ConvertFrom(texts.utf16, unicode, out));
        benchmark::DoNotOptimize(out.GetBytes());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * texts.utf8.GetLength());
    state.SetLabel(kKindNames[state.range(0)]);
    delete unicode;
    delete utf8;
}

void BM_EncodeICU(benchmark::State& state)
{
    const Texts& texts = TextsOf(int(state.range(0)));
    std::vector<char> out(texts.icuUtf16.size() * 3);
    for (auto _ : state) {
        int32_t length = 0;
        UErrorCode error = U_ZERO_ERROR;
        u_strToUTF8(out.data(), int32_t(out.size()), &length, texts.icuUtf16.data(), int32_t(texts.icuUtf16.size()),
                    &error);
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * texts.utf8.GetLength());
    state.SetLabel(kKindNames[state.range(0)]);
}

// The machine is shared: with --benchmark_repetitions, the fastest run is the steadiest figure.
double Fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

BENCHMARK(BM_DecodeOurs)->DenseRange(0, 3)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_DecodeICU)->DenseRange(0, 3)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_EncodeOurs)->DenseRange(0, 3)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_EncodeICU)->DenseRange(0, 3)->ComputeStatistics("min", Fastest);

}  // namespace

BENCHMARK_MAIN();
