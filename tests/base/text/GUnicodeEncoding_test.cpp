#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "EncodingTestSupport.h"
#include "base/text/GGlyphTables.h"
#include "base/core/GTable.h"

using namespace encoding_test;

namespace {

class GUnicodeEncodingTest : public EncodingTest {
protected:
    static std::vector<std::string> NamesOf(uint16_t unit)
    {
        GCharCode code;
        code.SetUnit(unit);
        GTable<GBuffer> names;
        Unicode().GetGlyphNames(code, names);
        std::vector<std::string> result;
        for (const GBuffer& name : names)
            result.emplace_back(name.GetBytes(), size_t(name.GetLength()));
        return result;
    }
};

TEST_F(GUnicodeEncodingTest, GlyphNamesToCodes)
{
    const std::pair<const char*, uint32_t> cases[] = {
        {"A", 0x0041},          {"Euro", 0x20AC},  {"euro", 0x20AC}, {"Delta", 0x2206},
        {"Deltagreek", 0x0394}, {"Omega", 0x2126}, {"mu", 0x00B5},   {"UPPER BLADE SCISSORS", 0x2701},
        {"a1", 0x2701},         {"a202", 0x2703},  {"notaglyph", 0}, {"", 0},
    };
    for (const auto& [name, value] : cases) {
        GCharCode code;
        code.SetByte(0x7A);
        Unicode().GetCode(GBuffer(name), code);
        EXPECT_EQ(code.GetValue(), value) << name;
        EXPECT_EQ(code.GetLength(), value == 0 ? 0 : 2) << name;
    }
}

// Names are found by searching the built-in table: every name must give its own code, and names
// next to a table name in byte order give nothing.
TEST_F(GUnicodeEncodingTest, EveryTableNameGivesItsCode)
{
    for (int i = 0; i < kGlyphTableCount; ++i) {
        GCharCode code;
        Unicode().GetCode(GBuffer(kGlyphTable[i].name), code);
        ASSERT_EQ(code.GetValue(), kGlyphTable[i].code) << kGlyphTable[i].name;
    }
    for (const GBuffer& name :
         {GBuffer("Aacut"), GBuffer("Aacutea"), GBuffer("A\0", 2), GBuffer("a1 "), GBuffer("zzzzzz"), GBuffer(" ")}) {
        GCharCode code;
        Unicode().GetCode(name, code);
        EXPECT_EQ(code.GetLength(), 0) << std::string(name.GetBytes(), size_t(name.GetLength()));
    }
}

// The maps are built by the first lookup after start-up; lookups racing to be first share one build.
TEST_F(GUnicodeEncodingTest, FirstLookupsFromSeveralThreadsAgree)
{
    GFreeGlyphMaps();
    GBuildGlyphMaps();
    std::vector<std::vector<std::string>> seen(4);
    std::vector<std::thread> threads;
    for (auto& names : seen)
        threads.emplace_back([&names] { names = NamesOf(0x2605); });
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& names : seen)
        EXPECT_EQ(names, (std::vector<std::string>{"blackstar", "BLACK STAR", "a35"}));
}

// Outside start-up and the last stop nothing is found.
TEST_F(GUnicodeEncodingTest, FreedMapsFindNothing)
{
    GFreeGlyphMaps();
    GCharCode code;
    Unicode().GetCode(GBuffer("Euro"), code);
    EXPECT_EQ(code.GetLength(), 0);
    EXPECT_TRUE(NamesOf(0x20AC).empty());
    GCharCode micro;
    micro.SetUnit(0x00B5);
    EXPECT_FALSE(Unicode().GetCompatibilityChar(micro, code));
    GBuildGlyphMaps();
    EXPECT_EQ(NamesOf(0x20AC), (std::vector<std::string>{"Euro", "euro"}));
}

// The preferred name first: not a number name, then the shortest, then the earliest.
TEST_F(GUnicodeEncodingTest, CodesToGlyphNames)
{
    using Names = std::vector<std::string>;
    EXPECT_EQ(NamesOf(0x20AC), (Names{"Euro", "euro"}));
    EXPECT_EQ(NamesOf(0x2206), (Names{"Delta", "increment"}));
    EXPECT_EQ(NamesOf(0x2605), (Names{"blackstar", "BLACK STAR", "a35"}));
    EXPECT_EQ(NamesOf(0x2701), (Names{"UPPER BLADE SCISSORS", "a1"}));
    EXPECT_EQ(NamesOf(0x05D0), (Names{"alef", "afii57664", "alefhebrew"}));
    EXPECT_EQ(NamesOf(0x00A0).at(0), "nbspace");
    EXPECT_EQ(NamesOf(0x0000), Names{});

    GBuffer name;
    GCharCode code;
    code.SetByte(0x41);
    EXPECT_TRUE(Unicode().GetGlyphName(code, name));
    EXPECT_EQ(name, GBuffer("A"));
    code.SetUnit(0x20AC);
    EXPECT_TRUE(Unicode().GetGlyphName(code, name));
    EXPECT_EQ(name, GBuffer("Euro"));
    code.SetValue(0x0020AC, 3);
    EXPECT_FALSE(Unicode().GetGlyphName(code, name));
    EXPECT_TRUE(name.IsEmpty());
}

TEST_F(GUnicodeEncodingTest, CompatibilityCharacters)
{
    const std::pair<uint16_t, uint16_t> cases[] = {
        {0x00B5, 0x03BC}, {0x00A0, 0x0020}, {0x00AD, 0x002D}, {0x2002, 0x0020}, {0xFE49, 0x203E},
    };
    for (const auto& [character, equivalent] : cases) {
        GCharCode code;
        GCharCode result;
        code.SetUnit(character);
        EXPECT_TRUE(Unicode().GetCompatibilityChar(code, result)) << std::hex << character;
        EXPECT_EQ(result.GetValue(), equivalent);
    }
    GCharCode code;
    GCharCode result;
    result.SetUnit(0x1234);
    code.SetUnit(0x0041);
    EXPECT_FALSE(Unicode().GetCompatibilityChar(code, result));
    EXPECT_EQ(result.GetValue(), 0x1234u);
}

using Slot = int (GUnicodeEncoding::*)(const GBuffer&, const GEncoding*, GBuffer&) const;

struct TargetCase {
    const char* target;
    Slot slot;
    uint16_t unit;
    uint8_t byte;
    int result;
};

TEST_F(GUnicodeEncodingTest, EncodesIntoSingleByteTargets)
{
    const Slot macRoman = &GUnicodeEncoding::ToMacRoman;
    const Slot winAnsi = &GUnicodeEncoding::ToWinAnsi;
    const Slot pdfDoc = &GUnicodeEncoding::ToPDFDoc;
    const Slot ascii = &GUnicodeEncoding::ToASCII;
    const int ok = kConversionOK;
    const int sub = kConversionSubstituted;
    const TargetCase cases[] = {
        {"WinAnsi", winAnsi, 0x2022, 0x95, ok},   {"WinAnsi", winAnsi, 0x0080, 0x40, sub},
        {"WinAnsi", winAnsi, 0x20AC, 0x80, ok},   {"WinAnsi", winAnsi, 0x00A0, 0x40, sub},
        {"WinAnsi", winAnsi, 0x00E9, 0xE9, ok},   {"WinAnsi", winAnsi, 0x0020, 0x20, ok},
        {"MacRoman", macRoman, 0x00C4, 0x80, ok}, {"MacRoman", macRoman, 0x0001, 0x01, ok},
        {"MacRoman", macRoman, 0x2044, 0xDA, ok}, {"MacRoman", macRoman, 0x00AD, 0x40, sub},
        {"PDFDoc", pdfDoc, 0x2044, 0x87, ok},     {"PDFDoc", pdfDoc, 0x00F7, 0xF7, ok},
        {"PDFDoc", pdfDoc, 0x02D8, 0x18, ok},     {"PDFDoc", pdfDoc, 0x20AC, 0xA0, ok},
        {"ASCII", ascii, 0x0006, 0x40, sub},      {"ASCII", ascii, 0x0080, 0x40, sub},
        {"ASCII", ascii, 0x0007, 0x07, ok},       {"ASCII", ascii, 0x007F, 0x7F, ok},
    };
    for (const TargetCase& c : cases) {
        GBuffer out;
        EXPECT_EQ((Unicode().*c.slot)(Units({c.unit}), nullptr, out), c.result)
            << c.target << " " << std::hex << c.unit;
        EXPECT_EQ(BytesOf(out), std::vector<uint8_t>{c.byte}) << c.target << " " << std::hex << c.unit;
    }
    for (Slot slot : {macRoman, winAnsi, pdfDoc, ascii}) {
        GBuffer out = Bytes({0x99});
        EXPECT_EQ((Unicode().*slot)(GBuffer(), nullptr, out), kConversionOK);
        EXPECT_TRUE(out.IsEmpty());
        // Zero and surrogates never convert; a trailing odd byte stops the conversion.
        EXPECT_EQ((Unicode().*slot)(Units({0x0000, 0xD83D, 0xDE00}), nullptr, out), kConversionSubstituted);
        EXPECT_EQ(BytesOf(out), (std::vector<uint8_t>{0x40, 0x40, 0x40}));
        EXPECT_EQ((Unicode().*slot)(Bytes({0x41, 0x00, 0x42}), nullptr, out), kConversionFailed);
        EXPECT_EQ(BytesOf(out), (std::vector<uint8_t>{0x41}));
    }
}

TEST_F(GUnicodeEncodingTest, CopiesMeasuresAndNormalises)
{
    GBuffer out;
    EXPECT_EQ(Unicode().ConvertFrom(Units({0xD83D, 0x41}), &Unicode(), out), kConversionOK);
    EXPECT_EQ(UnitsOf(out), (std::vector<uint16_t>{0xD83D, 0x41}));
    EXPECT_EQ(Unicode().ConvertFrom(Bytes({0xC3, 0xA9}), &UTF8(), out), kConversionOK);
    EXPECT_EQ(UnitsOf(out), (std::vector<uint16_t>{0xE9}));

    const uint16_t empty[] = {0, 0x41, 0};
    const uint16_t letter[] = {0x41, 0, 0x42};
    EXPECT_EQ(Unicode().GetCStringLength(empty), 0);
    EXPECT_EQ(Unicode().GetCStringLength(letter), 2);
    EXPECT_EQ(Unicode().GetCStringLength(reinterpret_cast<const char*>("\0A\0\0\0") + 1), 2);  // unaligned

    GBuffer text = Units({0x65, 0x0301, 0x41});
    Unicode().NormalizeUnicode(text);
    EXPECT_EQ(UnitsOf(text), (std::vector<uint16_t>{0xE9, 0x41}));
}

}  // namespace
