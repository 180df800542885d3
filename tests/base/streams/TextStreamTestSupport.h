#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "../text/EncodingTestSupport.h"
#include "GBuffer.h"
#include "GByteHelpers.h"
#include "GInStream.h"
#include "GOutStream.h"
#include "GPlatformEncoding.h"
#include "GSimpleEncoding.h"
#include "GString.h"
#include "GUTF8Encoding.h"
#include "GUnicodeEncoding.h"

namespace text_stream_test {

inline std::string Str(const GBuffer& bytes) {
    return std::string(bytes.GetBytes(), size_t(bytes.GetLength()));
}

inline GBuffer Buf(const std::string& bytes) {
    return GBuffer(bytes.data(), int32_t(bytes.size()));
}

// Bytes served from memory; each Read returns the next size of `pattern` (cycling) at most,
// so that callers meet the short reads a pipe or a slow file gives.
class MemoryInStream : public GInStream {
public:
    explicit MemoryInStream(std::string bytes, std::vector<int32_t> pattern = {})
        : bytes_(std::move(bytes)), pattern_(std::move(pattern)) {}

    GInStream* Clone() override { return new MemoryInStream(*this); }
    int32_t Read(GBuffer& out, int32_t n) override {
        out.SetLength(0);
        int32_t count = std::min<int64_t>(n, int64_t(bytes_.size() - position_));
        if (!pattern_.empty())
            count = std::min(count, pattern_[reads_++ % pattern_.size()]);
        if (count <= 0)
            return -1;
        out.Append(bytes_.data() + position_, count);
        position_ += size_t(count);
        return count;
    }
    void Reset() override { position_ = 0; }

private:
    std::string bytes_;
    std::vector<int32_t> pattern_;
    size_t position_ = 0;
    size_t reads_ = 0;
};

// Collects what is written; can be told to fail from a given write on, and reports its fate.
class MemoryOutStream : public GOutStream {
public:
    struct Record {
        std::string bytes;
        int32_t flushes = 0;
        bool destroyed = false;
    };
    explicit MemoryOutStream(Record& record, int32_t failFromWrite = -1)
        : record_(record), failFromWrite_(failFromWrite) {}
    ~MemoryOutStream() override { record_.destroyed = true; }

    int32_t Write(const GBuffer& data) override {
        if (failFromWrite_ >= 0 && writes_++ >= failFromWrite_)
            throw std::runtime_error("disk full");
        record_.bytes += Str(data);
        return data.GetLength();
    }
    void Flush() override { ++record_.flushes; }

private:
    Record& record_;
    int32_t failFromWrite_;
    int32_t writes_ = 0;
};

// A started library with the encodings the text streams meet, and the platform's line-end mode.
class TextStreamTest : public encoding_test::EncodingTest {
protected:
    static void SetUpTestSuite() {
        EncodingTest::SetUpTestSuite();
        ownTables_ = GWinAnsiEncoding::GetInstance() == nullptr;
        if (ownTables_) {
            GWinAnsiEncoding::SetInstance(new GWinAnsiEncoding);
            GMacRomanEncoding::SetInstance(new GMacRomanEncoding);
        }
        GSetLineEndMode(true, false);
    }
    static void TearDownTestSuite() {
        if (ownTables_) {
            GMacRomanEncoding::SetInstance(nullptr);
            GWinAnsiEncoding::SetInstance(nullptr);
        }
        EncodingTest::TearDownTestSuite();
    }

    static GEncoding* Unicode() { return GUnicodeEncoding::GetInstance(); }
    static GEncoding* UTF8() { return GUTF8Encoding::GetInstance(); }
    static GEncoding* WinAnsi() { return GWinAnsiEncoding::GetInstance(); }
    static GEncoding* MacRoman() { return GMacRomanEncoding::GetInstance(); }
    static GEncoding* System() { return GPlatformEncoding::GetSystemEncoding(); }

    // UTF-8 bytes of a text; "<null>" for the null text.
    static std::string U8(const GString& text) {
        if (text.GetEncoding() == nullptr)
            return "<null>";
        GBuffer bytes;
        text.ConvertTo(bytes, UTF8());
        return Str(bytes);
    }
    // A text from UTF-8 bytes.
    static GString Text(const std::string& utf8) { return GString(Buf(utf8), UTF8(), false); }
    // The text's bytes in an encoding.
    static std::string Encode(const std::string& utf8, GEncoding* encoding) {
        GBuffer bytes;
        Text(utf8).ConvertTo(bytes, encoding);
        return Str(bytes);
    }

private:
    static inline bool ownTables_ = false;
};

}  // namespace text_stream_test
