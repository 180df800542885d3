#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "../text/EncodingTestSupport.h"
#include "base/core/GBuffer.h"
#include "base/core/GByteHelpers.h"
#include "tests/support/MemoryStreams.h"
#include "base/text/GPlatformEncoding.h"
#include "base/text/GSimpleEncoding.h"
#include "base/text/GString.h"
#include "base/text/GUTF8Encoding.h"
#include "base/text/GUnicodeEncoding.h"

namespace text_stream_test {

using test_support::Buf;
using test_support::MemoryInStream;
using test_support::MemoryOutStream;
using test_support::Str;

// A started library with the encodings the text streams meet, and the platform's line-end mode.
class TextStreamTest : public encoding_test::EncodingTest {
protected:
    static void SetUpTestSuite()
    {
        EncodingTest::SetUpTestSuite();
        GSetLineEndMode(true, false);
    }

    static GEncoding* Unicode() { return GUnicodeEncoding::GetInstance(); }
    static GEncoding* UTF8() { return GUTF8Encoding::GetInstance(); }
    static GEncoding* WinAnsi() { return GWinAnsiEncoding::GetInstance(); }
    static GEncoding* MacRoman() { return GMacRomanEncoding::GetInstance(); }
    static GEncoding* System() { return GPlatformEncoding::GetSystemEncoding(); }

    // UTF-8 bytes of a text; "<null>" for the null text.
    static std::string U8(const GString& text)
    {
        if (text.GetEncoding() == nullptr)
            return "<null>";
        GBuffer bytes;
        text.ConvertTo(bytes, UTF8());
        return Str(bytes);
    }
    // A text from UTF-8 bytes.
    static GString Text(const std::string& utf8) { return GString(Buf(utf8), UTF8(), false); }
    // The text's bytes in an encoding.
    static std::string Encode(const std::string& utf8, GEncoding* encoding)
    {
        GBuffer bytes;
        Text(utf8).ConvertTo(bytes, encoding);
        return Str(bytes);
    }
};

}  // namespace text_stream_test
