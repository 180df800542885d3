#include "base/text/GSimpleEncoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/core/GBuffer.h"
#include "base/text/GUnicodeEncoding.h"

namespace {

enum Which { kStandard, kMacRomanTable, kMacExpert, kPDFDoc, kWinAnsi, kWhichCount };
const char* const kNames[] = {"StandardEncoding", "MacRomanEncoding", "MacExpertEncoding", "PDFDocEncoding",
                              "WinAnsiEncoding"};
constexpr int kNone = -1;  // no character / no code: the substitute character

GBuffer Units(std::vector<uint16_t> units)
{
    return GBuffer(units.data(), int32_t(units.size() * 2));
}

std::vector<uint16_t> UnitsOf(const GBuffer& buffer)
{
    std::vector<uint16_t> units(size_t(buffer.GetLength()) / 2);
    if (!units.empty())
        std::memcpy(units.data(), buffer.GetBytes(), units.size() * 2);
    return units;
}

std::string Text(const GBuffer& buffer)
{
    return std::string(buffer.GetBytes(), size_t(buffer.GetLength()));
}

// The five tables, made after the glyph-name maps they take values from.
class GSimpleEncodingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        GBuildGlyphMaps();
        encodings_[kStandard] = new GStandardEncoding;
        encodings_[kMacRomanTable] = new GMacRomanEncoding;
        encodings_[kMacExpert] = new GMacExpertEncoding;
        encodings_[kPDFDoc] = new GPDFDocEncoding;
        encodings_[kWinAnsi] = new GWinAnsiEncoding;
        for (GSimpleEncoding* encoding : encodings_)
            encoding->AddRef();
    }
    static void TearDownTestSuite()
    {
        for (GSimpleEncoding*& encoding : encodings_) {
            encoding->Release();
            encoding = nullptr;
        }
        GFreeGlyphMaps();
    }
    static const GSimpleEncoding& Get(Which which) { return *encodings_[which]; }

    static GSimpleEncoding* encodings_[kWhichCount];
};

GSimpleEncoding* GSimpleEncodingTest::encodings_[kWhichCount];

TEST_F(GSimpleEncodingTest, NamesAreTheEncodingNames)
{
    for (int which = 0; which < kWhichCount; ++which) {
        EXPECT_EQ(Text(Get(Which(which)).GetName()), kNames[which]);
        EXPECT_TRUE(Get(Which(which)).IsNamed(GBuffer(kNames[which])));
    }
    EXPECT_FALSE(Get(kWinAnsi).IsNamed(GBuffer("winansiencoding")));
}

TEST_F(GSimpleEncodingTest, DecodesOneByte)
{
    struct Case {
        Which which;
        uint8_t byte;
        int unit;
    } const cases[] = {
        {kWinAnsi, 0x81, 0x2022},       {kWinAnsi, 0x01, kNone},        {kWinAnsi, 0x09, 0x0009},
        {kWinAnsi, 0x80, 0x20AC},       {kWinAnsi, 0xA0, 0x0020},       {kWinAnsi, 0xAD, 0x002D},
        {kMacRomanTable, 0xDB, 0x00A4}, {kMacRomanTable, 0xCA, 0x0020}, {kMacRomanTable, 0xAD, kNone},
        {kMacRomanTable, 0x01, 0x0001}, {kMacRomanTable, 0x80, 0x00C4}, {kMacRomanTable, 0x7F, 0x007F},
        {kPDFDoc, 0x87, 0x2044},        {kPDFDoc, 0x8A, 0x2212},        {kPDFDoc, 0x7F, kNone},
        {kPDFDoc, 0x9F, kNone},         {kPDFDoc, 0x18, 0x02D8},        {kPDFDoc, 0xA0, 0x20AC},
        {kStandard, 0x27, 0x2019},      {kStandard, 0x60, 0x2018},      {kStandard, 0xA9, 0x0027},
        {kStandard, 0xAE, 0xFB01},      {kStandard, 0x80, kNone},       {kMacExpert, 97, 0xF761},
        {kMacExpert, 86, 0xFB00},       {kMacExpert, 65, kNone},
    };
    for (const Case& c : cases) {
        GBuffer out("stale");
        const int result = Get(c.which).ToUnicode(GBuffer(&c.byte, 1), nullptr, out);
        const uint16_t expected = c.unit == kNone ? 0x0040 : uint16_t(c.unit);
        EXPECT_EQ(UnitsOf(out), std::vector<uint16_t>{expected}) << kNames[c.which] << " " << int(c.byte);
        EXPECT_EQ(result, c.unit == kNone ? kConversionSubstituted : kConversionOK) << int(c.byte);
    }
    // Code 0 is no character anywhere.
    for (int which = 0; which < kWhichCount; ++which) {
        GBuffer out;
        EXPECT_EQ(Get(Which(which)).ToUnicode(GBuffer("\0", 1), nullptr, out), kConversionSubstituted);
        EXPECT_EQ(UnitsOf(out), std::vector<uint16_t>{0x0040});
    }
}

TEST_F(GSimpleEncodingTest, EncodesOneUnit)
{
    struct Case {
        Which which;
        uint16_t unit;
        int byte;
    } const cases[] = {
        {kWinAnsi, 0x2022, 0x95},        {kWinAnsi, 0x00A0, kNone},      {kWinAnsi, 0x20AC, 0x80},
        {kWinAnsi, 0x0020, 0x20},        {kWinAnsi, 0x002D, 0x2D},       {kWinAnsi, 0x00AD, kNone},
        {kWinAnsi, 0x0000, kNone},       {kMacRomanTable, 0x0020, 0x20}, {kMacRomanTable, 0x00C4, 0x80},
        {kMacRomanTable, 0x20AC, kNone}, {kMacRomanTable, 0x00A4, 0xDB}, {kMacRomanTable, 0x0001, 0x01},
        {kPDFDoc, 0x00F7, 0xF7},         {kPDFDoc, 0x002D, 0x2D},        {kPDFDoc, 0x2044, 0x87},
        {kStandard, 0x0027, 0xA9},       {kStandard, 0x2019, 0x27},      {kMacExpert, 0x0041, kNone},
        {kMacExpert, 0xF761, 97},
    };
    for (const Case& c : cases) {
        GBuffer out("stale");
        const int result = Get(c.which).FromUnicode(Units({c.unit}), out);
        const char expected = char(c.byte == kNone ? '@' : c.byte);
        EXPECT_EQ(Text(out), std::string(1, expected)) << kNames[c.which] << " " << std::hex << c.unit;
        EXPECT_EQ(result, c.byte == kNone ? kConversionSubstituted : kConversionOK) << std::hex << c.unit;
    }
}

// An unencodable character is replaced and the text goes on.
TEST_F(GSimpleEncodingTest, EncodingSubstitutesAndGoesOn)
{
    GBuffer out;
    EXPECT_EQ(Get(kMacRomanTable).FromUnicode(Units({'a', 0x20AC, 'b', 0x4E00, 'c'}), out), kConversionSubstituted);
    EXPECT_EQ(Text(out), "a@b@c");
    // An odd last byte is no unit.
    GBuffer threeBytes("AxB", 3);
    std::memcpy(threeBytes.GetData(), Units({'A'}).GetBytes(), 2);
    EXPECT_EQ(Get(kWinAnsi).FromUnicode(threeBytes, out), kConversionOK);
    EXPECT_EQ(Text(out), "A");
}

TEST_F(GSimpleEncodingTest, EmptyInputGivesEmptyOutput)
{
    for (int which = 0; which < kWhichCount; ++which) {
        GBuffer out("stale");
        EXPECT_EQ(Get(Which(which)).ToUnicode(GBuffer(), nullptr, out), kConversionOK);
        EXPECT_TRUE(out.IsEmpty());
        out.Assign("stale");
        EXPECT_EQ(Get(Which(which)).FromUnicode(GBuffer(), out), kConversionOK);
        EXPECT_TRUE(out.IsEmpty());
    }
}

TEST_F(GSimpleEncodingTest, ConvertsInPlace)
{
    GBuffer text("\x80z");
    EXPECT_EQ(Get(kWinAnsi).ToUnicode(text, nullptr, text), kConversionOK);
    EXPECT_EQ(UnitsOf(text), (std::vector<uint16_t>{0x20AC, 'z'}));
    EXPECT_EQ(Get(kWinAnsi).FromUnicode(text, text), kConversionOK);
    EXPECT_EQ(Text(text), "\x80z");
}

// Every code decodes and encodes back to itself, except where a character's first code wins.
TEST_F(GSimpleEncodingTest, AllCodesRoundTrip)
{
    struct Case {
        Which which;
        int withCharacter;
        std::map<int, int> reencoded;
    } const cases[] = {
        {kStandard, 149, {}},
        {kMacRomanTable, 240, {{0xCA, 0x20}}},
        {kMacExpert, 165, {}},
        {kPDFDoc, 232, {}},
        {kWinAnsi,
         227,
         {{0xA0, 0x20}, {0xAD, 0x2D}, {127, 0x95}, {129, 0x95}, {141, 0x95}, {143, 0x95}, {144, 0x95}, {157, 0x95}}},
    };
    for (const Case& c : cases) {
        const GSimpleEncoding& encoding = Get(c.which);
        int withCharacter = 0;
        for (int code = 0; code < 256; ++code) {
            const uint8_t byte = uint8_t(code);
            GBuffer utf16;
            GBuffer back;
            if (encoding.ToUnicode(GBuffer(&byte, 1), nullptr, utf16) != kConversionOK)
                continue;
            ++withCharacter;
            ASSERT_EQ(encoding.FromUnicode(utf16, back), kConversionOK) << kNames[c.which] << " " << code;
            const auto it = c.reencoded.find(code);
            const int expected = it == c.reencoded.end() ? code : it->second;
            EXPECT_EQ(uint8_t(back.GetBytes()[0]), expected) << kNames[c.which] << " " << code;
        }
        EXPECT_EQ(withCharacter, c.withCharacter) << kNames[c.which];
    }
}

TEST_F(GSimpleEncodingTest, GlyphNamesBothWays)
{
    struct Case {
        Which which;
        int code;
        const char* name;  // null: the code has no name
        int codeOfName;    // the name's code: the first code given it
    } const cases[] = {
        {kWinAnsi, 0x81, "bullet", 0x95},
        {kWinAnsi, 0x95, "bullet", 0x95},
        {kWinAnsi, 0xA0, "space", 0x20},
        {kWinAnsi, 0xAD, "hyphen", 0x2D},
        {kWinAnsi, 0x80, "Euro", 0x80},
        {kWinAnsi, 0x01, nullptr, 0},
        {kWinAnsi, 0x09, nullptr, 0},
        {kMacRomanTable, 0xCA, "space", 0x20},
        {kMacRomanTable, 0xDB, "currency", 0xDB},
        {kMacRomanTable, 0x01, nullptr, 0},
        {kMacRomanTable, 0xAD, nullptr, 0},
        {kPDFDoc, 0x87, "fraction", 0x87},
        {kPDFDoc, 0xA0, "Euro", 0xA0},
        {kPDFDoc, 0x7F, nullptr, 0},
        {kStandard, 0x27, "quoteright", 0x27},
        {kStandard, 0xA9, "quotesingle", 0xA9},
        {kMacExpert, 97, "Asmall", 97},
        {kMacExpert, 86, "ff", 86},
        {kMacExpert, 190, "AEsmall", 190},
    };
    for (const Case& c : cases) {
        const GSimpleEncoding& encoding = Get(c.which);
        GCharCode cell;
        cell.SetByte(c.code);
        GBuffer name("stale");
        EXPECT_EQ(encoding.GetGlyphName(cell, name), c.name != nullptr) << kNames[c.which] << " " << c.code;
        EXPECT_EQ(Text(name), c.name != nullptr ? c.name : "") << kNames[c.which] << " " << c.code;
        if (c.name != nullptr) {
            encoding.GetCode(GBuffer(c.name), cell);
            ASSERT_EQ(cell.GetLength(), 1) << c.name;
            EXPECT_EQ(cell.GetBytes()[0], c.codeOfName) << c.name;
        }
    }
    for (int which = 0; which < kWhichCount; ++which) {
        GCharCode cell;
        cell.SetByte('A');
        Get(Which(which)).GetCode(GBuffer("notaglyph"), cell);
        EXPECT_TRUE(cell.IsEmpty());
        // Only one-byte cells are codes of these encodings.
        cell.SetUnit(0x0041);
        GBuffer name;
        EXPECT_FALSE(Get(Which(which)).GetGlyphName(cell, name));
        EXPECT_TRUE(name.IsEmpty());
    }
}

// Text converts between the tables through UTF-16, and through glyph names where it must.
TEST_F(GSimpleEncodingTest, ConvertsBetweenTables)
{
    GBuffer out;
    EXPECT_EQ(Get(kWinAnsi).ConvertFrom(GBuffer("\x80\xC4"), &Get(kPDFDoc), out), kConversionOK);
    EXPECT_EQ(Text(out), "\x95\xC4");  // PDFDoc 0x80 is the bullet
    EXPECT_EQ(Get(kMacRomanTable).ConvertFrom(GBuffer("\xC4\xD0x"), &Get(kWinAnsi), out), kConversionSubstituted);
    EXPECT_EQ(Text(out), "\x80@x");  // MacRoman has no Eth
    const uint8_t smallA = 97;
    EXPECT_EQ(Get(kStandard).ConvertFrom(GBuffer(&smallA, 1), &Get(kMacExpert), out), kConversionSubstituted);
    EXPECT_EQ(Text(out), "@");
}

TEST_F(GSimpleEncodingTest, DefineKeepsTheFirstCodeOfANameAndACharacter)
{
    auto* test = new GSimpleEncoding(GBuffer("Test"));
    test->AddRef();
    GSimpleEncoding& encoding = *test;
    EXPECT_FALSE(encoding.IsCodeUsed(65));
    encoding.DefineCode(65, GBuffer("A"), 0x0041);
    encoding.DefineCode(66, GBuffer("A"), 0x0041);
    encoding.DefineGlyphName(67, GBuffer("C"));
    encoding.DefineUnicode(68, 0x0044);
    encoding.DefineCode(300, GBuffer("X"), 0x0058);  // no such code
    EXPECT_TRUE(encoding.IsCodeUsed(66));
    EXPECT_TRUE(encoding.IsCodeUsed(67));
    EXPECT_TRUE(encoding.IsCodeUsed(68));
    EXPECT_FALSE(encoding.IsCodeUsed(300));
    GCharCode cell;
    encoding.GetCode(GBuffer("A"), cell);
    EXPECT_EQ(cell.GetValue(), 65u);
    encoding.GetCode(GBuffer("X"), cell);
    EXPECT_TRUE(cell.IsEmpty());
    GBuffer out;
    EXPECT_EQ(encoding.FromUnicode(Units({'A', 'C', 'D'}), out), kConversionSubstituted);
    EXPECT_EQ(Text(out), "A@D");
    EXPECT_EQ(encoding.ToUnicode(GBuffer("BCD"), nullptr, out), kConversionSubstituted);
    EXPECT_EQ(UnitsOf(out), (std::vector<uint16_t>{'A', '@', 'D'}));
    EXPECT_EQ(test->Release(), 0);
}

// A value of more than one unit decodes as given (the built-in tables have none).
TEST_F(GSimpleEncodingTest, ValueOfTwoUnits)
{
    auto* encoding = new GSimpleEncoding(GBuffer("Test"));
    encoding->AddRef();
    GCharCode pair;
    pair.SetValue(0xD83DDE00u, 4);
    encoding->DefineUnicode(1, pair);
    encoding->DefineUnicode(2, 'x');
    GBuffer out;
    EXPECT_EQ(encoding->ToUnicode(GBuffer("\x01\x02\x03"), nullptr, out), kConversionSubstituted);
    EXPECT_EQ(UnitsOf(out), (std::vector<uint16_t>{0xD83D, 0xDE00, 'x', '@'}));
    encoding->Release();
}

TEST(GSimpleEncodingSingletons, SetInstanceHoldsOneReference)
{
    auto* winAnsi = new GWinAnsiEncoding;
    GWinAnsiEncoding::SetInstance(winAnsi);
    EXPECT_EQ(GWinAnsiEncoding::GetInstance(), winAnsi);
    EXPECT_EQ(winAnsi->GetRefCount(), 1);
    winAnsi->AddRef();
    GWinAnsiEncoding::SetInstance(nullptr);
    EXPECT_EQ(GWinAnsiEncoding::GetInstance(), nullptr);
    EXPECT_EQ(winAnsi->Release(), 0);

    GMacRomanEncoding::SetInstance(new GMacRomanEncoding);
    GMacRomanEncoding::SetInstance(new GMacRomanEncoding);  // the first is released
    ASSERT_NE(GMacRomanEncoding::GetInstance(), nullptr);
    EXPECT_EQ(GMacRomanEncoding::GetInstance()->GetRefCount(), 1);
    GMacRomanEncoding::SetInstance(nullptr);
}

}  // namespace
