#include "base/messages/GLoadStringTables.h"

#include <string>

#include "base/messages/GException.h"
#include "StringFilesTestSupport.h"

using namespace string_tables_test;

namespace {

std::string Table(const char* language, int32_t id, const std::string& text)
{
    return std::string("StringTable ") + language + " WinAnsiEncoding\rString " + std::to_string(id) + ", \"" + text +
           "\"\r";
}

GString FromUtf8(const std::string& text)
{
    return GString(GBuffer(text.c_str()), GUTF8Encoding::GetInstance(), true);
}

class GLoadStringTablesTest : public StringFilesTest {
protected:
    static void SetUpTestSuite()
    {
        StringFilesTest::SetUpTestSuite();
        GStringTablesLoadInit();
    }
    static void TearDownTestSuite()
    {
        GStringTablesLoadExit();
        StringFilesTest::TearDownTestSuite();
    }

    // Already in the registry, without asking for the language (which would load it).
    static std::string Loaded(const char* language, int32_t id)
    {
        const GString* text = GGetOrCreateStringTable(GString(language))->Find(id);
        return text == nullptr ? "<none>" : Utf8(*text);
    }
};

struct NameCase {
    const char* name;
    const char* language;
    bool matches;
};

TEST_F(GLoadStringTablesTest, FileNamesCarryPrefixNumberInRangeAndLanguage)
{
    const NameCase cases[] = {
        {"HN0001enUS.lng", "enUS", true},  {"hn0001enus.LNG", "enUS", true},  {"HN0001.lng", "", true},
        {"HN0001.lng", "enUS", false},     {"HN5000enUS.lng", "enUS", false}, {"HN4999-enUS.Lng", "enUS", true},
        {"HN0001enUS.txt", "enUS", false}, {"HN0001enUS", "", false},         {"XX0001enUS.lng", "enUS", false},
        {"HN01.lng", "", false},           {"HN01enUS.lng", "", true},        {"HNabcd.lng", "", true},
        {"HN-001.lng", "", false},         {"HN0001\xC3\xA9.lng", "", false}, {"HN0001enUS.lng", "\xC3\xA9", false},
    };
    for (const NameCase& c : cases) {
        const GPathName file(FromUtf8(folder_ + "/" + c.name));
        const GString language = FromUtf8(c.language);
        EXPECT_EQ(GIsStringTableFileName(file, GString("HN"), 0, 4999, 4, language), c.matches) << c.name;
    }
    // The number is read from exactly `digits` characters; the prefix is compared as passed.
    const GPathName file((folder_ + "/HN12345.lng").c_str());
    EXPECT_TRUE(GIsStringTableFileName(file, GString("HN"), 1234, 1234, 4, GString()));
    const GPathName huge((folder_ + "/HN99999999999999999999.lng").c_str());
    EXPECT_FALSE(GIsStringTableFileName(huge, GString("HN"), 0, INT32_MAX, 20, GString()));  // held, not wrapped
    EXPECT_FALSE(GIsStringTableFileName(file, GString("hn"), 0, 99999, 5, GString()));
    EXPECT_TRUE(GIsStringTableFileName(file, GString("HN"), 0, 0, -3, GString()));
}

TEST_F(GLoadStringTablesTest, FilesOfOneLanguageAreReadInNameOrder)
{
    // Every file sets the same id: the last in name order wins, whatever order the folder lists.
    for (int i = 9; i >= 1; --i)
        Write("HN000" + std::to_string(i) + "zzNO.lng", Table("zzNO", 7, "file " + std::to_string(i)));
    Write("HN0010zzNO.txt", Table("zzNO", 7, "not a table file"));
    Write("XX0011zzNO.lng", Table("zzNO", 7, "other prefix"));
    EXPECT_EQ(GLoadStringTableFiles(Folder(), GString("HN"), 0, 4999, 4, GString("zzNO")), 9);
    EXPECT_EQ(Loaded("zzNO", 7), "file 9");

    EXPECT_EQ(GLoadStringTableFiles(Path("missing"), GString("HN"), 0, 4999, 4, GString()), 0);
    EXPECT_EQ(GLoadStringTableFiles(GPathName(), GString("HN"), 0, 4999, 4, GString()), 0);
    EXPECT_THROW(GLoadStringTableFiles(GPathName("relative"), GString("HN"), 0, 4999, 4, GString()), GException);
}

TEST_F(GLoadStringTablesTest, WithoutSharedTablesEachLanguageIsReadOnFirstUse)
{
    Write("HN0001zzAA.lng", Table("zzAA", 1, "before"));
    Write("HN0002zzBB.lng", Table("zzBB", 1, "bb"));
    Write("HN0003.lng", Table("zzAA", 2, "no language in the name"));
    GLoadStringTables(Folder(), GString("HN"), 0, 4999, 4);

    // Nothing was read yet: the file's later contents are what the first lookup finds.
    Write("HN0001zzAA.lng", Table("zzAA", 1, "after"));
    EXPECT_EQ(Utf8(GLookupString(GString("zzAA"), 1)), "after");
    EXPECT_EQ(Utf8(GLookupString(GString("zzAA"), 2)), "");
    EXPECT_EQ(Loaded("zzBB", 1), "<none>");

    // Setting the language loads it too; a language without files falls back to English.
    Write("HN0004zzCC.lng", Table("zzCC", 1, "cc"));
    EXPECT_TRUE(GSetLanguage(GString("zzCC")));
    EXPECT_EQ(Utf8(GLookupString(1)), "cc");
    EXPECT_FALSE(GSetLanguage(GString("zzXX")));
    EXPECT_EQ(Utf8(GGetLanguage()), "enUS");
}

TEST_F(GLoadStringTablesTest, SharedTablesReadEverythingAtOnceAndWin)
{
    Write("HN0001zzSA.lng", Table("zzSA", 1, "own") + "String 2, \"own only\"\r");
    Write("HN0002.lng", Table("zzSB", 1, "any language"));
    Write("kt0001.lng", Table("zzSA", 1, "shared"));
    GLoadStringTables(Folder(), GString("HN"), 0, 4999, 4);
    EXPECT_EQ(Loaded("zzSA", 1), "shared");
    EXPECT_EQ(Loaded("zzSA", 2), "own only");
    EXPECT_EQ(Loaded("zzSB", 1), "any language");
}

}  // namespace
