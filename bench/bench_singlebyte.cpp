// Single-byte decoding and encoding (to and from UTF-16) of MacRoman and WinAnsi text:
// the library's table encodings against the C library's iconv on the same text.
#include <benchmark/benchmark.h>

#include <iconv.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/core/GBuffer.h"
#include "base/text/GSimpleEncoding.h"

namespace {

constexpr int kTextBytes = 64 * 1024;

struct Codec {
    const char* iconvName;
    GSimpleEncoding* encoding;
};

Codec& MacRoman()
{
    static Codec codec{"MACINTOSH", [] {
                           auto* e = new GMacRomanEncoding;
                           e->AddRef();
                           return e;
                       }()};
    return codec;
}

Codec& WinAnsi()
{
    static Codec codec{"WINDOWS-1252", [] {
                           auto* e = new GWinAnsiEncoding;
                           e->AddRef();
                           return e;
                       }()};
    return codec;
}

// Converts all of `in` with iconv into `out`, which has room; the bytes written.
size_t RunIconv(iconv_t cd, const char* in, size_t inLength, char* out, size_t outRoom)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* from = const_cast<char*>(in);
    char* to = out;
    if (iconv(cd, &from, &inLength, &to, &outRoom) == size_t(-1))
        return 0;
    return size_t(to - out);
}

// Mostly ASCII prose with one byte in seven from the upper half, using only the codes on which
// both sides agree (so both convert the same text without substitutions).
std::string MakeText(const Codec& codec)
{
    iconv_t decode = iconv_open("UTF-16LE", codec.iconvName);
    std::vector<uint8_t> upper;
    for (int code = 0x80; code < 0x100; ++code) {
        const char byte = char(code);
        uint16_t theirs = 0;
        GBuffer ours;
        const bool agreed = RunIconv(decode, &byte, 1, reinterpret_cast<char*>(&theirs), 2) == 2 &&
                            codec.encoding->ToUnicode(GBuffer(&byte, 1), nullptr, ours) == kConversionOK &&
                            std::memcmp(ours.GetBytes(), &theirs, 2) == 0;
        if (agreed)
            upper.push_back(uint8_t(code));
    }
    iconv_close(decode);
    const char prose[] = "the quick brown fox jumps over the lazy dog, THE QUICK BROWN FOX. ";
    std::mt19937 random(42);
    std::string text;
    for (int i = 0; i < kTextBytes; ++i)
        text += random() % 7 == 0 ? char(upper[random() % upper.size()]) : prose[i % (sizeof prose - 1)];
    return text;
}

const std::string& Text(const Codec& codec)
{
    static std::string macRoman = MakeText(MacRoman());
    static std::string winAnsi = MakeText(WinAnsi());
    return &codec == &MacRoman() ? macRoman : winAnsi;
}

GBuffer Utf16(const Codec& codec)
{
    GBuffer utf16;
    codec.encoding->ToUnicode(GBuffer(Text(codec).data(), int32_t(Text(codec).size())), nullptr, utf16);
    return utf16;
}

void DecodeOurs(benchmark::State& state, Codec& (*which)())
{
    const Codec& codec = which();
    const GBuffer in(Text(codec).data(), int32_t(Text(codec).size()));
    GBuffer out;
    for (auto _ : state) {
        codec.encoding->ToUnicode(in, nullptr, out);
        benchmark::DoNotOptimize(out.GetBytes());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * in.GetLength());
}

void DecodeIconv(benchmark::State& state, Codec& (*which)())
{
    const Codec& codec = which();
    const std::string& in = Text(codec);
    std::vector<char> out(in.size() * 2);
    iconv_t cd = iconv_open("UTF-16LE", codec.iconvName);
    for (auto _ : state) {
        if (RunIconv(cd, in.data(), in.size(), out.data(), out.size()) != out.size())
            state.SkipWithError("iconv failed");
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void EncodeOurs(benchmark::State& state, Codec& (*which)())
{
    const Codec& codec = which();
    const GBuffer in = Utf16(codec);
    GBuffer out;
    for (auto _ : state) {
        codec.encoding->FromUnicode(in, out);
        benchmark::DoNotOptimize(out.GetBytes());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * in.GetLength() / 2);
}

void EncodeIconv(benchmark::State& state, Codec& (*which)())
{
    const Codec& codec = which();
    const GBuffer in = Utf16(codec);
    std::vector<char> out(size_t(in.GetLength()) / 2);
    iconv_t cd = iconv_open(codec.iconvName, "UTF-16LE");
    for (auto _ : state) {
        if (RunIconv(cd, in.GetBytes(), size_t(in.GetLength()), out.data(), out.size()) != out.size())
            state.SkipWithError("iconv failed");
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
    state.SetBytesProcessed(int64_t(state.iterations()) * in.GetLength() / 2);
}

BENCHMARK_CAPTURE(DecodeOurs, MacRoman, MacRoman);
BENCHMARK_CAPTURE(DecodeIconv, MacRoman, MacRoman);
BENCHMARK_CAPTURE(DecodeOurs, WinAnsi, WinAnsi);
BENCHMARK_CAPTURE(DecodeIconv, WinAnsi, WinAnsi);
BENCHMARK_CAPTURE(EncodeOurs, MacRoman, MacRoman);
BENCHMARK_CAPTURE(EncodeIconv, MacRoman, MacRoman);
BENCHMARK_CAPTURE(EncodeOurs, WinAnsi, WinAnsi);
BENCHMARK_CAPTURE(EncodeIconv, WinAnsi, WinAnsi);

}  // namespace

BENCHMARK_MAIN();
