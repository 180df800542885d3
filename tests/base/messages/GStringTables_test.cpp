#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "StringTablesTestSupport.h"

using namespace string_tables_test;

namespace {

struct Expected {
    unsigned id;
    const char* text;
};

TEST_F(StringTablesTest, LookupFallsBackFromNeutralToCurrentToEnglish)
{
    const GStringTableEntry neutral[] = {{910001, "neutral only"}, {910002, "neutral wins"}};
    const GStringTableEntry english[] = {{910002, "english 2"}, {910003, "english 3"}, {910004, "english 4"}};
    const GStringTableEntry french[] = {{910003, "francais 3"}, {910005, "francais 5"}};
    Register("Neutral", neutral, 2);
    Register("enUS", english, 3);
    Register("frFR", french, 2);
    ASSERT_TRUE(GSetLanguage(GString("frFR")));
    EXPECT_EQ(Utf8(GGetLanguage()), "frFR");

    const Expected lookups[] = {
        {910001, "neutral only"}, {910002, "neutral wins"}, {910003, "francais 3"},
        {910004, "english 4"},    {910005, "francais 5"},   {910099, ""},
    };
    for (const Expected& e : lookups)
        EXPECT_EQ(Utf8(GLookupString(e.id)), e.text) << e.id;

    // One language only, no fallback.
    EXPECT_EQ(Utf8(GLookupString(GString("frFR"), 910004)), "");
    EXPECT_EQ(Utf8(GLookupString(GString("frFR"), 910003)), "francais 3");
    GString out("stale");
    EXPECT_FALSE(GFindString(GString("frFR"), 910004, out));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_TRUE(GFindString(GString("enUS"), 910004, out));
    EXPECT_EQ(Utf8(out), "english 4");
}

TEST_F(StringTablesTest, NextIdsCountOnFromThePreviousEntry)
{
    const GStringTableEntry entries[] = {{-1, "zero"}, {-1, "one"}, {911000, "a"}, {-1, "b"}, {-1, "c"}};
    Register("xxNX", entries, int32_t(std::size(entries)));
    const Expected ids[] = {{0, "zero"}, {1, "one"}, {911000, "a"}, {911001, "b"}, {911002, "c"}};
    for (const Expected& e : ids)
        EXPECT_EQ(Utf8(GLookupString(GString("xxNX"), e.id)), e.text) << e.id;
}

TEST_F(StringTablesTest, BuiltInEnglishTablesHoldTheirTexts)
{
    const Expected builtIns[] = {
        {1300, "Points"},      {1301, "Picas"},     {1302, "Inches"},   {1303, "Centimeters"},
        {1304, "Millimeters"}, {2401, "January"},   {2402, "February"}, {2409, "September"},
        {2412, "December"},    {2413, "%2 %1, %3"}, {2414, "%3:%2:%1"},
    };
    for (const Expected& e : builtIns)
        EXPECT_EQ(Utf8(GLookupString(GString("enUS"), e.id)), e.text) << e.id;
}

TEST_F(StringTablesTest, RegistrationKeepsPresentTextsAndSetReplacesThem)
{
    const GStringTableEntry first[] = {{912000, "first"}};
    const GStringTableEntry second[] = {{912000, "second"}, {-1, "new"}};
    Register("enUS", first, 1);
    Register("enUS", second, 2);
    EXPECT_EQ(Utf8(GLookupString(912000)), "first");
    EXPECT_EQ(Utf8(GLookupString(912001)), "new");

    // A looked-up text stays valid while its table grows.
    const GString& kept = GLookupString(912000);
    std::vector<GStringTableEntry> many(200, GStringTableEntry{-1, "filler"});
    many[0].id = 912100;
    Register("enUS", many.data(), int32_t(many.size()));
    EXPECT_EQ(Utf8(kept), "first");

    GGetOrCreateStringTable(GString("enUS"))->Set(912000, GString("from a file"));
    EXPECT_EQ(Utf8(GLookupString(912000)), "from a file");
}

TEST_F(StringTablesTest, PlainTextsTakeThePlatformLineEndWithoutTouchingTheSource)
{
    char crlf[] = "one\r\ntwo";
    char lf[] = "one\ntwo\n";
    char cr[] = "one\rtwo";
    const GStringTableEntry entries[] = {{913000, crlf}, {-1, lf}, {-1, cr}, {-1, ""}};
    Register("enUS", entries, int32_t(std::size(entries)));
    EXPECT_EQ(Utf8(GLookupString(913000)), "one\rtwo");
    EXPECT_EQ(Utf8(GLookupString(913001)), "one\rtwo\r");
    EXPECT_EQ(Utf8(GLookupString(913002)), "one\rtwo");
    EXPECT_TRUE(GLookupString(913003).IsEmpty());
    EXPECT_STREQ(crlf, "one\r\ntwo");
    EXPECT_STREQ(lf, "one\ntwo\n");
    // Registration of read-only texts (string literals) must not write either.
    const GStringTableEntry literal[] = {{913010, "read\nonly"}};
    Register("enUS", literal, 1);
    EXPECT_EQ(Utf8(GLookupString(913010)), "read\ronly");
}

TEST_F(StringTablesTest, HexTextsAreBytePairsInTheEncoding)
{
    // "Caf" e-acute (WinAnsi 0xE9), then an escaped n that becomes the line end.
    const GStringTableEntry entries[] = {{914000, "436166E9"}, {-1, "615C6E62"}, {-1, "0"}};
    GRegisterStringTable("enUS", "WinAnsiEncoding", entries, 3, true);
    EXPECT_EQ(Utf8(GLookupString(914000)), "Caf\xC3\xA9");
    EXPECT_EQ(Utf8(GLookupString(914001)), "a\rb");
    EXPECT_TRUE(GLookupString(914002).IsEmpty());
}

TEST_F(StringTablesTest, UnknownEncodingGivesNullTexts)
{
    const GStringTableEntry entries[] = {{915000, "text"}};
    GRegisterStringTable("enUS", "NoSuchEncoding", entries, 1, false);
    EXPECT_TRUE(GLookupString(915000).IsEmpty());
    GRegisterStringTable("enUS", "WinAnsiEncoding", nullptr, 3, false);  // nothing to read: nothing done
    GRegisterStringTable("enUS", "WinAnsiEncoding", entries, -1, false);
    EXPECT_TRUE(GLookupString(915000).IsEmpty());
}

std::vector<std::string> gLoaderCalls;

void RecordingLoader(const GString& language)
{
    gLoaderCalls.push_back(Utf8(language));
    if (language == GString("deDE")) {
        const GStringTableEntry german[] = {{916000, "Deutsch"}};
        Register("deDE", german, 1);
    }
}

TEST_F(StringTablesTest, SetLanguageLoadsEachUnknownCodeOnce)
{
    gLoaderCalls.clear();
    GSetDeferredStringTableLoader(RecordingLoader);

    EXPECT_FALSE(GSetLanguage(GString("zzZZ")));
    EXPECT_EQ(Utf8(GGetLanguage()), "enUS");
    EXPECT_FALSE(GSetLanguage(GString("zzZZ")));
    EXPECT_EQ(gLoaderCalls, std::vector<std::string>{"zzZZ"});

    EXPECT_TRUE(GSetLanguage(GString("deDE")));
    EXPECT_EQ(Utf8(GGetLanguage()), "deDE");
    EXPECT_EQ(Utf8(GLookupString(916000)), "Deutsch");
    EXPECT_TRUE(GSetLanguage(GString("Neutral")));
    EXPECT_EQ(gLoaderCalls, (std::vector<std::string>{"zzZZ", "deDE"}));

    // Setting the current code from itself keeps it.
    EXPECT_TRUE(GSetLanguage(GGetLanguage()));
    EXPECT_EQ(Utf8(GGetLanguage()), "Neutral");
    GSetDeferredStringTableLoader(nullptr);
}

// Before the library starts and after it stops there are no tables: lookups answer the empty
// text and registrations do nothing.
TEST(StringTablesLifecycle, NothingIsFoundOutsideStartAndStop)
{
    Foundation foundation;
    const GStringTableEntry entries[] = {{917000, "while started"}};
    auto expectStopped = [&] {
        EXPECT_TRUE(GGetLanguage().IsEmpty());
        EXPECT_TRUE(GLookupString(2401).IsEmpty());
        EXPECT_TRUE(GLookupString(917000).IsEmpty());
        EXPECT_TRUE(GLookupString(GString("enUS"), 917000).IsEmpty());
        EXPECT_FALSE(GSetLanguage(GString("enUS")));
        EXPECT_EQ(GGetOrCreateStringTable(GString("enUS")), nullptr);
        Register("enUS", entries, 1);
    };
    expectStopped();

    ASSERT_TRUE(GLibraryInit());
    GStringTablesInit();
    Register("enUS", entries, 1);
    EXPECT_EQ(Utf8(GGetLanguage()), "enUS");
    EXPECT_EQ(Utf8(GLookupString(917000)), "while started");
    GStringTablesExit();
    GLibraryExit();

    expectStopped();
    GStringTablesExit();  // an unbalanced stop does nothing
    ASSERT_TRUE(GLibraryInit());
    GStringTablesInit();
    EXPECT_TRUE(GLookupString(917000).IsEmpty());  // a new start begins empty
    GStringTablesExit();
    GLibraryExit();
}

}  // namespace
