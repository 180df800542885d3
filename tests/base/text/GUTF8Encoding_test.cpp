#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EncodingTestSupport.h"

using namespace encoding_test;

namespace {

class GUTF8EncodingTest : public EncodingTest {};

struct DecodeCase {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> units;
    int result;
};

TEST_F(GUTF8EncodingTest, Decodes)
{
    const DecodeCase cases[] = {
        {"empty", {}, {}, kConversionOK},
        {"two-byte", {0xC3, 0xA9}, {0x00E9}, kConversionOK},
        {"three-byte", {0xE2, 0x82, 0xAC}, {0x20AC}, kConversionOK},
        {"four-byte", {0xF0, 0x9F, 0x98, 0x80}, {0xD83D, 0xDE00}, kConversionOK},
        {"largest character", {0xF4, 0x8F, 0xBF, 0xBF}, {0xDBFF, 0xDFFF}, kConversionOK},
        {"smallest of each length",
         {0xC2, 0x80, 0xE0, 0xA0, 0x80, 0xF0, 0x90, 0x80, 0x80},
         {0x0080, 0x0800, 0xD800, 0xDC00},
         kConversionOK},
        {"three-byte surrogate form", {0xED, 0xA0, 0x80}, {0xD800}, kConversionOK},
        {"three-byte surrogate pair", {0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}, {0xD83D, 0xDE00}, kConversionOK},
        {"zero byte", {0x41, 0x00, 0x42}, {0x41, 0x00, 0x42}, kConversionSubstituted},
        {"lead alone", {0xC3}, {}, kConversionFailed},
        {"cut three-byte", {0x41, 0xE2, 0x82}, {0x41}, kConversionFailed},
        {"cut four-byte", {0xF0, 0x9F, 0x98}, {}, kConversionFailed},
        {"stray continuation", {0x80}, {}, kConversionFailed},
        {"bad continuation", {0xE2, 0x28, 0xA1}, {}, kConversionFailed},
        {"overlong zero", {0xC0, 0x80}, {}, kConversionFailed},
        {"overlong two-byte", {0xC1, 0xBF}, {}, kConversionFailed},
        {"overlong three-byte", {0xE0, 0x9F, 0xBF}, {}, kConversionFailed},
        {"overlong four-byte", {0xF0, 0x8F, 0xBF, 0xBF}, {}, kConversionFailed},
        {"beyond U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, {}, kConversionFailed},
        {"five-byte lead", {0xF8, 0x88, 0x80, 0x80, 0x80}, {}, kConversionFailed},
        {"byte FF", {0x41, 0xFF}, {0x41}, kConversionFailed},
        {"fault after a zero byte", {0x00, 0x80}, {0x00}, kConversionFailed},
        {"fault keeps what came before",
         {0x41, 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80, 0xFF, 0x42},
         {0x41, 0xE9, 0xD83D, 0xDE00},
         kConversionFailed},
    };
    for (const DecodeCase& c : cases) {
        GBuffer out = Bytes({0x99, 0x99});  // stale contents must go
        EXPECT_EQ(UTF8().ToUnicode(GBuffer(c.bytes.data(), int(c.bytes.size())), nullptr, out), c.result) << c.what;
        EXPECT_EQ(UnitsOf(out), c.units) << c.what;
    }
}

// Long runs take the block path: every position of a fault or a zero byte must still be seen.
TEST_F(GUTF8EncodingTest, DecodesLongTextsAtEveryPosition)
{
    for (size_t at = 0; at < 40; ++at) {
        for (const std::string& inner : {std::string("\xC3\xA9", 2), std::string(1, '\0'), std::string("\xFF")}) {
            std::string text(40, 'a');
            text.replace(at, 1, inner);
            GBuffer out;
            const int result = UTF8().ToUnicode(GBuffer(text.data(), int(text.size())), nullptr, out);
            const std::vector<uint16_t> units = UnitsOf(out);
            if (inner == "\xFF") {
                EXPECT_EQ(result, kConversionFailed);
                EXPECT_EQ(units.size(), at);
            } else {
                EXPECT_EQ(result, inner[0] == '\0' ? kConversionSubstituted : kConversionOK) << at;
                ASSERT_EQ(units.size(), 40u);
                EXPECT_EQ(units[at], inner[0] == '\0' ? 0 : 0xE9);
                EXPECT_EQ(std::count(units.begin(), units.end(), uint16_t('a')), 39);
            }
        }
    }
}

struct EncodeCase {
    const char* what;
    std::vector<uint16_t> units;
    std::vector<uint8_t> bytes;
};

TEST_F(GUTF8EncodingTest, EncodesUTF16)
{
    const EncodeCase cases[] = {
        {"empty", {}, {}},
        {"ASCII and zero", {0x41, 0x00, 0x7F}, {0x41, 0x00, 0x7F}},
        {"two-byte", {0x00E9, 0x07FF}, {0xC3, 0xA9, 0xDF, 0xBF}},
        {"three-byte", {0x20AC, 0xFFFF}, {0xE2, 0x82, 0xAC, 0xEF, 0xBF, 0xBF}},
        {"pair", {0xD83D, 0xDE00}, {0xF0, 0x9F, 0x98, 0x80}},
        {"largest pair", {0xDBFF, 0xDFFF}, {0xF4, 0x8F, 0xBF, 0xBF}},
        {"lone high surrogate", {0x41, 0xD83D}, {0x41, 0xED, 0xA0, 0xBD}},
        {"lone low surrogate", {0xDE00, 0x41}, {0xED, 0xB8, 0x80, 0x41}},
        {"pair reversed", {0xDE00, 0xD83D}, {0xED, 0xB8, 0x80, 0xED, 0xA0, 0xBD}},
        {"high surrogate then a letter", {0xD83D, 0x41}, {0xED, 0xA0, 0xBD, 0x41}},
        {"pair after a long ASCII run",
         {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0xD83D, 0xDE00},
         {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0xF0, 0x9F, 0x98, 0x80}},
    };
    for (const EncodeCase& c : cases) {
        GBuffer out = Bytes({0x99});
        EXPECT_EQ(UTF8().ConvertFrom(GBuffer(c.units.data(), int(c.units.size() * 2)), &Unicode(), out), kConversionOK)
            << c.what;
        EXPECT_EQ(BytesOf(out), c.bytes) << c.what;
    }
}

// Every UTF-16 text comes back unit for unit, lone surrogates included; valid UTF-8 comes back
// byte for byte. The exception: the three-byte form of a surrogate pair comes back as four bytes.
TEST_F(GUTF8EncodingTest, RoundTrips)
{
    const std::vector<std::vector<uint16_t>> texts = {
        {0x41, 0xE9, 0x20AC, 0xD83D, 0xDE00, 0x10, 0x7FF, 0x800, 0xFFFD},
        {0xD800},
        {0xDFFF, 0xD800},
        {0xDBFF, 0xDFFF, 0xDC00},
    };
    for (const auto& text : texts) {
        GBuffer utf8;
        GBuffer back;
        ASSERT_EQ(UTF8().ConvertFrom(GBuffer(text.data(), int(text.size() * 2)), &Unicode(), utf8), kConversionOK);
        ASSERT_EQ(UTF8().ToUnicode(utf8, nullptr, back), kConversionOK);
        EXPECT_EQ(UnitsOf(back), text);
        GBuffer again;
        UTF8().ConvertFrom(back, &Unicode(), again);
        EXPECT_EQ(BytesOf(again), BytesOf(utf8));
    }

    GBuffer units;
    GBuffer bytes;
    UTF8().ToUnicode(Bytes({0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}), nullptr, units);
    UTF8().ConvertFrom(units, &Unicode(), bytes);
    EXPECT_EQ(BytesOf(bytes), (std::vector<uint8_t>{0xF0, 0x9F, 0x98, 0x80}));
}

TEST_F(GUTF8EncodingTest, ConvertsFromOtherEncodings)
{
    GBuffer out = Bytes({0x99});
    // A decoding that substituted is still encoded, and says so.
    EXPECT_EQ(UTF8().ConvertFrom(Bytes({0x05, 0x41}), &ASCII(), out), kConversionSubstituted);
    EXPECT_EQ(BytesOf(out), (std::vector<uint8_t>{0x40, 0x41}));

    // A failed decoding leaves nothing behind.
    EXPECT_EQ(UTF8().ConvertFrom(Bytes({0x41, 0x00, 0x42}), &Unicode(), out), kConversionFailed);  // odd byte
    EXPECT_EQ(BytesOf(out), (std::vector<uint8_t>{0x41}));
    EXPECT_EQ(UTF8().ConvertFrom(Bytes({0xC3}), &UTF8(), out), kConversionFailed);
    EXPECT_TRUE(out.IsEmpty());

    // The same buffer as input and output.
    GBuffer inPlace = Bytes({0xC3, 0xA9});
    EXPECT_EQ(UTF8().ToUnicode(inPlace, nullptr, inPlace), kConversionOK);
    EXPECT_EQ(UnitsOf(inPlace), (std::vector<uint16_t>{0xE9}));
    EXPECT_EQ(UTF8().ConvertFrom(inPlace, &Unicode(), inPlace), kConversionOK);
    EXPECT_EQ(BytesOf(inPlace), (std::vector<uint8_t>{0xC3, 0xA9}));
}

TEST_F(GUTF8EncodingTest, GlyphNamesAndName)
{
    GCharCode code;
    UTF8().GetCode(GBuffer("eacute"), code);
    EXPECT_EQ(code.GetValue(), 0xC3A9u);
    GBuffer name;
    EXPECT_TRUE(UTF8().GetGlyphName(code, name));
    EXPECT_EQ(name, GBuffer("eacute"));

    UTF8().GetCode(GBuffer("Euro"), code);
    EXPECT_EQ(code.GetValue(), 0xE282ACu);
    UTF8().GetCode(GBuffer("notaglyph"), code);
    EXPECT_TRUE(code.IsEmpty());

    code.SetBytes("\xF0\x9F\x98\x80", 4);  // two units have no name
    EXPECT_FALSE(UTF8().GetGlyphName(code, name));
    EXPECT_TRUE(name.IsEmpty());
    code.SetByte(0xC3);
    EXPECT_FALSE(UTF8().GetGlyphName(code, name));

    EXPECT_TRUE(UTF8().IsNamed(GBuffer("UTF-8Encoding")));
    EXPECT_FALSE(UTF8().IsNamed(GBuffer("UTF8Encoding")));
}

}  // namespace
