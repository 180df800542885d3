#include "base/messages/GStringFileReader.h"

#include <string>
#include <vector>

#include "base/messages/GException.h"
#include "base/platform/GPlatformAnswers.h"
#include "StringFilesTestSupport.h"

using namespace string_tables_test;

namespace {

// Records what it reads as "language:id=text|id=text;language:...".
class RecordingReader : public GStringFileReaderBase {
public:
    using GStringFileReaderBase::GStringFileReaderBase;
    std::string tables;

protected:
    void BeginTable() override { tables += (tables.empty() ? "" : ";") + Utf8(GetLanguage()) + ":"; }
    void AddString(int32_t id, const GString& text) override
    {
        if (tables.back() != ':')
            tables += "|";
        tables += std::to_string(id) + "=" + Utf8(text);
    }
};

std::string Utf16(const std::u16string& text, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : text) {
        const char high = char(unit >> 8);
        const char low = char(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

class GStringFileReaderTest : public StringFilesTest {
protected:
    std::string Read(const std::string& bytes)
    {
        RecordingReader reader(Write("table.lng", bytes));
        reader.Read();
        return reader.tables;
    }
};

struct Case {
    const char* what;
    const char* file;
    const char* tables;
};

TEST_F(GStringFileReaderTest, ReadsEntriesCommentsAndConditionals)
{
    ASSERT_EQ(GGetOSKind(), 0);  // the macOS branch of conditionals is taken
    const Case cases[] = {
        {"the layout of the format",
         "StringTable English WinAnsiEncoding\r// file-system messages\rString 40012, \"File is locked\"\r"
         "String Next, \"Volume is locked \"\r             \"through software\"\r"
         "#ifdef QK_OS_MACOSX\rString Next, \"Directory is not empty\"\r#endif\r",
         "enUS:40012=File is locked|40013=Volume is locked through software|40014=Directory is not empty"},
        {"Next, counts on from 0 and from the previous id; LF and CR LF end lines too",
         "StringTable enUS X\nString Next, \"a\"\r\nString 2450, \"b\"\nString Next, \"c\" trailing words\n",
         "enUS:1=a|2450=b|2451=c"},
        {"numbers are atoi's, held within 32 bits",
         "StringTable enUS X\rString 99999999999999999999, \"max\"\rString -99999999999, \"min\"\r"
         "String abc \"none\"\rString 12abc \"twelve\"\r",
         "enUS:2147483647=max|-2147483648=min|0=none|12=twelve"},
        {"a text goes on over lines that begin with a quote; escapes",
         "StringTable enUS X\rString 1, \"a\\tb\" // rest dropped\r \t \"\\\"c\\\\d\\ne\\q\"\r\r  \"not joined\"\r",
         "enUS:1=a\tb\"c\\d\re\\q"},
        {"the first quote must be on the entry's line; a word that is no keyword ends the table",
         "StringTable enUS X\rString 1,\r\"orphan\"\rString 2, \"lost\"\r", "enUS:1="},
        {"conditionals: LINUX skipped, nested ones count at line starts only, #ifndef kept",
         "StringTable enUS X\r#ifdef QK_OS_LINUX\rString 1, \"linux\"\r  #ifdef FOO\rString 2, \"x\" #endif\r"
         "#endif\rString 3, \"y\" #ifdef\r#endif\r#ifndef QK_OS_LINUX\rString 4, \"mac\"\r#endif\r"
         "#endif\rString 5, \"after\"\r",
         "enUS:4=mac|5=after"},
        {"any other # word ends the table", "StringTable enUS X\rString 1, \"a\"\r#else\rString 2, \"b\"\r",
         "enUS:1=a"},
        {"comments: the opening token is not searched, the rest after */ is the next token",
         "StringTable enUS X\r/* String 9, \"no\" */String 2, \"yes\"\r/*x*/ String 3, \"z\" */\r"
         "String 4, \"w\"\r",
         "enUS:2=yes|4=w"},
        {"an unclosed comment or block runs to the end",
         "StringTable enUS X\rString 1, \"a\"\r#ifdef NOPE\rString 2, \"b\"\r", "enUS:1=a"},
        {"unclosed comment", "StringTable enUS X\r/* String 1, \"a\"\r", "enUS:"},
        {"unclosed quote at the end of the file", "StringTable enUS X\rString 1, \"abc", "enUS:1=abc"},
        {"words before a header are ignored unexamined",
         "#else String 5, \"x\" /* StringTable Neutral X\rString 6, \"n\"", "Neutral:6=n"},
        {"language names", "StringTable French X StringTable German X\r", "frFR:"},
        {"several tables: a header right after an entry ends the table and is skipped",
         "StringTable \"Neutral\" X\rString 1, \"n\"\rStringTable Spanish X\rString 2, \"s\"\r"
         "StringTable jaJP X\rString 3, \"j\"\r",
         "Neutral:1=n;jaJP:3=j"},
        {"empty file", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.file), c.tables) << c.what;
}

TEST_F(GStringFileReaderTest, EncodingsFollowTheByteOrderMarkAndTheHeader)
{
    const std::u16string unicode = u"StringTable Japanese UnicodeEncoding\rString 7, \"\u65E5\u672C \u00E9\"\r";
    EXPECT_EQ(Read(Utf16(unicode, false)), "Japanese:7=\u65E5\u672C \u00E9");
    EXPECT_EQ(Read(Utf16(unicode, true)), "Japanese:7=\u65E5\u672C \u00E9");
    EXPECT_EQ(Read("\xEF\xBB\xBFStringTable deDE UTF8Encoding\rString 1, \"Gr\xC3\xBC\xC3\x9F\x65\"\r"),
              "deDE:1=Gr\u00FC\u00DFe");
    // The header's encoding decodes from the header on: WinAnsi 0xE9 and Mac Roman 0x8E are both e-acute.
    EXPECT_EQ(Read("StringTable frFR WinAnsiEncoding\rString 1, \"\xE9\"\r"), "frFR:1=\u00E9");
    EXPECT_EQ(Read("StringTable frFR MacRomanEncoding\rString 1, \"\x8E\"\r"), "frFR:1=\u00E9");
    // An unknown name detects again: the system encoding (Mac Roman) for a plain file ...
    EXPECT_EQ(Read("StringTable frFR Latin9Encoding\rString 1, \"\x8E\"\r"), "frFR:1=\u00E9");
    // ... and for UTF-16, whose remaining bytes then no longer form the keywords.
    EXPECT_EQ(Read(Utf16(u"StringTable frFR NoSuchEncoding\rString 1, \"a\"\r", false)), "frFR:");
}

TEST_F(GStringFileReaderTest, StoresIntoTheRegistryWhereLaterEntriesReplace)
{
    GStringFileReader first(Write("first.lng", "StringTable zzRD X\rString 1, \"one\"\rString 2, \"two\"\r"
                                               "String 1, \"uno\"\r"));
    first.Read();
    GStringFileReader second(Write("second.lng", "StringTable zzRD X\rString 2, \"dos\"\r"));
    second.Read();
    EXPECT_EQ(Utf8(GLookupString(GString("zzRD"), 1)), "uno");
    EXPECT_EQ(Utf8(GLookupString(GString("zzRD"), 2)), "dos");

    GStringFileReader missing(Path("missing.lng"));
    EXPECT_THROW(missing.Read(), GException);
}

}  // namespace
