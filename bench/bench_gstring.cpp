// GString equality and hashing against std::u16string, in the same binary.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "base/text/GASCIIEncoding.h"
#include "base/core/GLibrary.h"
#include "base/text/GString.h"
#include "base/text/GUTF8Encoding.h"
#include "base/text/GUnicodeEncoding.h"

namespace {

// Starts the library once; its start makes the encodings.
struct Library {
    Library() { GLibraryInit(); }
};

void StartLibrary()
{
    static Library library;
}

// A file-name-like text of n units: lower-case ASCII letters and digits.
std::string AsciiText(int64_t n)
{
    std::string text;
    for (int64_t i = 0; i < n; ++i)
        text += "abcdefghijklmnopqrstuvwxyz0123456789"[i % 36];
    return text;
}

std::u16string Utf16Of(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

GString Utf16Text(const std::u16string& units)
{
    return GString(units.data(), int32_t(units.size() * 2), GUnicodeEncoding::GetInstance(), true);
}

void BM_GStringEqual_Utf16(benchmark::State& state)
{
    StartLibrary();
    const std::u16string units = Utf16Of(AsciiText(state.range(0)));
    const GString a = Utf16Text(units);
    const GString b = Utf16Text(units);
    for (auto _ : state)
        benchmark::DoNotOptimize(a == b);
}

void BM_U16StringEqual(benchmark::State& state)
{
    const std::u16string a = Utf16Of(AsciiText(state.range(0)));
    const std::u16string b = a;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(a == b);
    }
}

// Different encodings meet in normalised UTF-16: the cost of the conversion shows here.
void BM_GStringEqual_AsciiVsUtf16(benchmark::State& state)
{
    StartLibrary();
    const std::string ascii = AsciiText(state.range(0));
    const GString a(ascii.c_str());
    const GString b = Utf16Text(Utf16Of(ascii));
    for (auto _ : state)
        benchmark::DoNotOptimize(a == b);
}

void BM_GStringHash_Utf16(benchmark::State& state)
{
    StartLibrary();
    const GString text = Utf16Text(Utf16Of(AsciiText(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(text.Hash());
}

void BM_U16StringHash(benchmark::State& state)
{
    const std::u16string text = Utf16Of(AsciiText(state.range(0)));
    const std::hash<std::u16string> hash;
    for (auto _ : state)
        benchmark::DoNotOptimize(hash(text));
}

void BM_GStringHash_Ascii(benchmark::State& state)
{
    StartLibrary();
    const GString text(AsciiText(state.range(0)).c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(text.Hash());
}

void BM_GStringHash_Utf8NonAscii(benchmark::State& state)
{
    StartLibrary();
    std::string text;
    for (int64_t i = 0; i < state.range(0); ++i)
        text += i % 4 == 0 ? "\xC3\xA9" : "e";
    const GString utf8(text.c_str(), GUTF8Encoding::GetInstance(), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(utf8.Hash());
}

}  // namespace

BENCHMARK(BM_GStringEqual_Utf16)->Arg(16)->Arg(256);
BENCHMARK(BM_U16StringEqual)->Arg(16)->Arg(256);
BENCHMARK(BM_GStringEqual_AsciiVsUtf16)->Arg(16)->Arg(256);
BENCHMARK(BM_GStringHash_Utf16)->Arg(16)->Arg(256);
BENCHMARK(BM_U16StringHash)->Arg(16)->Arg(256);
BENCHMARK(BM_GStringHash_Ascii)->Arg(16)->Arg(256);
BENCHMARK(BM_GStringHash_Utf8NonAscii)->Arg(16)->Arg(256);

BENCHMARK_MAIN();
