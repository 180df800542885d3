#include <gtest/gtest.h>

#include <vector>

#include "EncodingTestSupport.h"

using namespace encoding_test;

namespace {

class GASCIIEncodingTest : public EncodingTest {};

struct DecodeCase {
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> units;
    int result;
};

TEST_F(GASCIIEncodingTest, DecodesSevenToOneHundredTwentySeven)
{
    const DecodeCase cases[] = {
        {{}, {}, kConversionOK},
        {{0x07, 0x41, 0x7F}, {0x07, 0x41, 0x7F}, kConversionOK},
        {{0x05, 0x41, 0xE9}, {0x40, 0x41, 0x40}, kConversionSubstituted},
        {{0x00}, {0x40}, kConversionSubstituted},
        {{0x80}, {0x40}, kConversionSubstituted},
    };
    for (const DecodeCase& c : cases) {
        GBuffer out = Bytes({0x99});
        EXPECT_EQ(ASCII().ToUnicode(GBuffer(c.bytes.data(), int(c.bytes.size())), nullptr, out), c.result);
        EXPECT_EQ(UnitsOf(out), c.units);
    }
}

struct ConvertCase {
    GBuffer in;
    const GEncoding* from;
    std::vector<uint8_t> bytes;
    int result;
};

TEST_F(GASCIIEncodingTest, ConvertsFromOtherEncodings)
{
    const ConvertCase cases[] = {
        {Units({0x41, 0x20AC}), &Unicode(), {0x41, 0x40}, kConversionSubstituted},
        {Bytes({0x41, 0xC3, 0xA9}), &UTF8(), {0x41, 0x40}, kConversionOK | kConversionSubstituted},
        {Bytes({0x05}), &ASCII(), {0x40}, kConversionOK | kConversionSubstituted},
        {Bytes({0x41, 0xC3}), &UTF8(), {}, kConversionFailed},
        {GBuffer(), &UTF8(), {}, kConversionOK},
    };
    for (const ConvertCase& c : cases) {
        GBuffer out = Bytes({0x99});
        EXPECT_EQ(ASCII().ConvertFrom(c.in, c.from, out), c.result);
        EXPECT_EQ(BytesOf(out), c.bytes);
    }
}

TEST_F(GASCIIEncodingTest, GlyphNames)
{
    GCharCode code;
    ASCII().GetCode(GBuffer("A"), code);
    EXPECT_EQ(BytesOf(GBuffer(code.GetBytes(), code.GetLength())), (std::vector<uint8_t>{0x41}));
    ASCII().GetCode(GBuffer("Euro"), code);
    EXPECT_TRUE(code.IsEmpty());

    GBuffer name;
    code.SetByte(0x41);
    EXPECT_TRUE(ASCII().GetGlyphName(code, name));
    EXPECT_EQ(name, GBuffer("A"));
    code.SetByte(0xE9);
    EXPECT_FALSE(ASCII().GetGlyphName(code, name));
    EXPECT_TRUE(name.IsEmpty());
    code.SetUnit(0x41);
    EXPECT_FALSE(ASCII().GetGlyphName(code, name));

    EXPECT_TRUE(ASCII().IsNamed(GBuffer("ASCIIEncoding")));
    EXPECT_FALSE(ASCII().IsNamed(GBuffer("asciiencoding")));
}

}  // namespace
