#include "base/text/GGlyphTables.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

using test_support::ReadFile;

// The generator run again from the Debian packages must give the files as they are committed.
TEST(GGlyphTables, RegeneratedFilesEqualTheCommittedOnes)
{
    const char* source = std::getenv("BRIVEL_SOURCE_DIR");
    if (source == nullptr || access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "needs BRIVEL_SOURCE_DIR and /usr/bin/python3";
    char dir[] = "/tmp/glyphtables.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string command =
        std::string("/usr/bin/python3 '") + source + "/tools/gen_glyph_tables.py' --out '" + dir + "'";
    const int status = std::system(command.c_str());
    const std::string header = ReadFile(std::string(dir) + "/GGlyphTables.h");
    const std::string body = ReadFile(std::string(dir) + "/GGlyphTables.cpp");
    std::remove((std::string(dir) + "/GGlyphTables.h").c_str());
    std::remove((std::string(dir) + "/GGlyphTables.cpp").c_str());
    rmdir(dir);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "the Debian packages the generator reads are not installed";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const char* hint = "regenerate with tools/gen_glyph_tables.py";
    EXPECT_TRUE(header == ReadFile(std::string(source) + "/base/text/GGlyphTables.h")) << hint;
    EXPECT_TRUE(body == ReadFile(std::string(source) + "/base/text/GGlyphTables.cpp")) << hint;
}

bool IsNumberName(const char* name)
{
    if (name[0] != 'a' || name[1] == '\0' || name[1] == '0')
        return false;
    for (const char* p = name + 1; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

TEST(GGlyphTables, GlyphTableHasTheGlyphListThenTwoPairsPerDingbat)
{
    ASSERT_EQ(kGlyphTable[kGlyphTableCount].name, nullptr);
    std::set<std::string> names;
    for (int i = 0; i < kGlyphTableCount; ++i) {
        ASSERT_NE(kGlyphTable[i].name, nullptr) << i;
        EXPECT_TRUE(names.insert(kGlyphTable[i].name).second) << kGlyphTable[i].name;
    }
    for (int i = 1; i < kGlyphListCount; ++i)
        EXPECT_LT(std::strcmp(kGlyphTable[i - 1].name, kGlyphTable[i].name), 0) << i;

    const int dingbats = (kGlyphTableCount - kGlyphListCount) / 2;
    EXPECT_EQ(kGlyphListCount, 4200);
    EXPECT_EQ(dingbats, 187);
    for (int i = kGlyphListCount; i < kGlyphTableCount; i += 2) {
        EXPECT_EQ(kGlyphTable[i].code, kGlyphTable[i + 1].code) << i;
        EXPECT_FALSE(IsNumberName(kGlyphTable[i].name)) << kGlyphTable[i].name;
        EXPECT_TRUE(IsNumberName(kGlyphTable[i + 1].name)) << kGlyphTable[i + 1].name;
    }
    const char* first[] = {"a1", "a2", "a202", "a3", "a4", "a5", "a119"};
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(kGlyphTable[kGlyphListCount + 2 * i + 1].name, first[i]);
    EXPECT_STREQ(kGlyphTable[kGlyphListCount].name, "UPPER BLADE SCISSORS");
    EXPECT_EQ(kGlyphTable[kGlyphListCount].code, 0x2701);
}

TEST(GGlyphTables, GlyphValuesFollowTheGlyphList)
{
    struct Case {
        const char* name;
        uint16_t code;
    } const cases[] = {
        {"Delta", 0x2206},      {"Deltagreek", 0x0394}, {"Omega", 0x2126},    {"mu", 0x00B5},
        {"Euro", 0x20AC},       {"space", 0x0020},      {"hyphen", 0x002D},   {"Asmall", 0xF761},
        {"BLACK STAR", 0x2605}, {"a35", 0x2605},        {"AIRPLANE", 0x2708},
    };
    for (const Case& c : cases) {
        const GGlyphPair* found = nullptr;
        for (int i = 0; i < kGlyphTableCount && found == nullptr; ++i)
            if (std::strcmp(kGlyphTable[i].name, c.name) == 0)
                found = &kGlyphTable[i];
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_EQ(found->code, c.code) << c.name;
    }
}

TEST(GGlyphTables, CompatibilityPairs)
{
    EXPECT_EQ(kCompatibilityPairCount, 365);
    EXPECT_EQ(kCompatibilityPairs[kCompatibilityPairCount].character, 0);
    EXPECT_EQ(kCompatibilityPairs[kCompatibilityPairCount].equivalent, 0);
    for (int i = 1; i < kCompatibilityPairCount; ++i)
        EXPECT_LT(kCompatibilityPairs[i - 1].character, kCompatibilityPairs[i].character);
    struct Case {
        uint16_t character, equivalent;
    } const cases[] = {{0x00A0, 0x0020}, {0x00AD, 0x002D}, {0x00B5, 0x03BC}, {0x017F, 0x0073}, {0x2160, 0x0049},
                       {0x2F00, 0x4E00}, {0x3131, 0x1100}, {0xFE49, 0x203E}, {0xFE4F, 0x005F}};
    for (const Case& c : cases) {
        bool found = false;
        for (int i = 0; i < kCompatibilityPairCount; ++i) {
            if (kCompatibilityPairs[i].character == c.character) {
                found = true;
                EXPECT_EQ(kCompatibilityPairs[i].equivalent, c.equivalent) << std::hex << c.character;
            }
        }
        EXPECT_TRUE(found) << std::hex << c.character;
    }
}

TEST(GGlyphTables, LatinTableCountsAndFootnoteRows)
{
    ASSERT_EQ(kLatinTableCount, 231);
    ASSERT_EQ(kLatinCharacterCount, 229);
    int standard = 0, macRoman = 0, winAnsi = 0, pdfDoc = 0;
    for (int i = 0; i < kLatinCharacterCount; ++i) {
        const GLatinRow& row = kLatinTable[i];
        standard += row.standard != 0;
        macRoman += row.macRoman != 0;
        winAnsi += row.winAnsi != 0;
        pdfDoc += row.pdfDoc != 0;
        if (i > 0) {
            EXPECT_LT(std::strcmp(kLatinTable[i - 1].name, row.name), 0) << row.name;
        }
    }
    EXPECT_EQ(standard, 149);
    EXPECT_EQ(macRoman, 207);
    EXPECT_EQ(winAnsi, 216);
    EXPECT_EQ(pdfDoc, 229);
    EXPECT_STREQ(kLatinTable[0].name, "A");
    EXPECT_STREQ(kLatinTable[228].name, "zero");

    // The two rows after the sorted ones: the second codes of the soft hyphen and the no-break space.
    const struct {
        int index;
        const char* name;
        int standard;
        int macRoman;
        int winAnsi;
        int pdfDoc;
    } extraRows[] = {
        {229, "hyphen", 0, 0, 173, 0},
        {230, "space", 0, 202, 160, 0},
    };
    for (const auto& expected : extraRows) {
        const GLatinRow& row = kLatinTable[expected.index];
        EXPECT_STREQ(row.name, expected.name);
        EXPECT_EQ(row.standard, expected.standard) << expected.name;
        EXPECT_EQ(row.macRoman, expected.macRoman) << expected.name;
        EXPECT_EQ(row.winAnsi, expected.winAnsi) << expected.name;
        EXPECT_EQ(row.pdfDoc, expected.pdfDoc) << expected.name;
    }
}

TEST(GGlyphTables, ExpertTable)
{
    ASSERT_EQ(kExpertTableCount, 165);
    std::set<int> codes;
    for (int i = 0; i < kExpertTableCount; ++i) {
        EXPECT_TRUE(codes.insert(kExpertTable[i].code).second) << kExpertTable[i].name;
        if (i > 0) {
            EXPECT_LT(std::strcmp(kExpertTable[i - 1].name, kExpertTable[i].name), 0);
        }
    }
    EXPECT_STREQ(kExpertTable[0].name, "AEsmall");
    EXPECT_EQ(kExpertTable[0].code, 190);
    EXPECT_STREQ(kExpertTable[1].name, "Aacutesmall");
    EXPECT_EQ(kExpertTable[1].code, 135);
    EXPECT_STREQ(kExpertTable[kExpertTableCount - 1].name, "zerosuperior");
    EXPECT_EQ(kExpertTable[kExpertTableCount - 1].code, 226);
}

TEST(GGlyphTables, ValueTables)
{
    struct Case {
        const uint16_t* table;
        int code;
        uint16_t value;
    } const cases[] = {
        {kMacRomanValues, 0x00, 0},      {kMacRomanValues, 0x01, 0x0001}, {kMacRomanValues, 0x1F, 0x001F},
        {kMacRomanValues, 0x7F, 0x007F}, {kMacRomanValues, 0xCA, 0x0020}, {kMacRomanValues, 0xDB, 0x00A4},
        {kMacRomanValues, 0xDA, 0x2044}, {kMacRomanValues, 0x80, 0x00C4}, {kWinAnsiValues, 0x00, 0},
        {kWinAnsiValues, 0x01, 0},       {kWinAnsiValues, 0x09, 0x0009},  {kWinAnsiValues, 0x0A, 0x000A},
        {kWinAnsiValues, 0x0D, 0x000D},  {kWinAnsiValues, 0x80, 0x20AC},  {kWinAnsiValues, 0xA0, 0x0020},
        {kWinAnsiValues, 0xAD, 0x002D},  {kWinAnsiValues, 0x95, 0x2022},  {kPDFDocValues, 0x00, 0},
        {kPDFDocValues, 0x09, 0x0009},   {kPDFDocValues, 0x87, 0x2044},   {kPDFDocValues, 0x8A, 0x2212},
        {kPDFDocValues, 0xA0, 0x20AC},   {kPDFDocValues, 0x7F, 0},        {kPDFDocValues, 0x9F, 0},
        {kPDFDocValues, 0xAD, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.table[c.code], c.value) << std::hex << c.code;
    const uint16_t accents[] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(kPDFDocValues[0x18 + i], accents[i]);
    for (int code : {0xAD, 0xB0, 0xB2, 0xB3, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBD, 0xC3, 0xC5, 0xC6, 0xD7, 0xF0})
        EXPECT_EQ(kMacRomanValues[code], 0) << std::hex << code;
    for (int code : {127, 129, 141, 143, 144, 157})
        EXPECT_EQ(kWinAnsiValues[code], 0x2022) << code;
}

}  // namespace
