#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/text/GUTF8Encoding.h"
#include "usageagent/GsaaPayloadReaders.h"
#include "UsageAgentTestSupport.h"

using namespace usageagent_test;

namespace {

std::string Text(const GString& text)
{
    const GBuffer bytes = text.ToBuffer(GUTF8Encoding::GetInstance());
    return std::string(bytes.GetBytes() ? bytes.GetBytes() : "", size_t(bytes.GetLength()));
}

std::map<int32_t, std::string> Dictionary(const std::string& text)
{
    GHashTable<int32_t, GString> entries;
    entries.Set(99, GString("left over"));  // the reader starts from an empty table
    ReadAgentDictionary(Utf8(text), entries);
    std::map<int32_t, std::string> out;
    for (const auto& slot : entries)
        out[slot.key] = Text(slot.value);
    return out;
}

class GsaaPayloadReaders : public LibraryTest {};

TEST_F(GsaaPayloadReaders, DictionaryBlocks)
{
    using Entries = std::map<int32_t, std::string>;
    struct Case {
        const char* name;
        std::string text;
        Entries entries;
    } const cases[] = {
        {"CR lines", "#BEGINDICT\r\"0\" \"5.1\"\r\"3\" \"http://x/\"\r#ENDDICT\r", {{0, "5.1"}, {3, "http://x/"}}},
        {"LF and CR LF lines, tabs, indent",
         "\n #BEGINDICT\n\r\n\t\"4\"\t \"/a/b\"\r\n  \"6\"\"de\"\n#ENDDICT",
         {{4, "/a/b"}, {6, "de"}}},
        {"any order, later value wins",
         "#BEGINDICT\r\"2\" \"a\"\r\"1\" \"b\"\r\"2\" \"c\"\r#ENDDICT\r",
         {{1, "b"}, {2, "c"}}},
        {"second entry on a line is ignored",
         "#BEGINDICT\r\"0\" \"a\" \"1\" \"b\"\r\"2\" \"c\"\r#ENDDICT\r",
         {{0, "a"}, {2, "c"}}},
        {"empty line loses the entries after it", "#BEGINDICT\r\"0\" \"a\"\r\r\"1\" \"b\"\r#ENDDICT\r", {{0, "a"}}},
        {"entry on the #BEGINDICT line", "#BEGINDICT \"5\" \"Pro\"\r#ENDDICT\r", {{5, "Pro"}}},
        {"another # word ends it", "#BEGINDICT\r\"0\" \"a\"\r#END\r\"1\" \"b\"\r", {{0, "a"}}},
        {"block without an end", "#BEGINDICT\r\"0\" \"a\"", {{0, "a"}}},
        {"key without digits is 0",
         "#BEGINDICT\r\"0\" \"a\"\r\"x7\" \"b\"\r\" 12abc\" \"c\"\r#ENDDICT\r",
         {{0, "b"}, {12, "c"}}},
        {"escapes",
         "#BEGINDICT\r\"1\" \"q\\\" a\\' b\\\\ t\\t n\\n z\\q\"\r#ENDDICT\r",
         {{1, "q\" a' b\\ t\t n\r z\\q"}}},
        {"UTF-8 values",
         "#BEGINDICT\r\"6\" \"Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC\"\r#ENDDICT\r",
         {{6, "Gr\xC3\xBC\xC3\x9F"
              "e \xE2\x82\xAC"}}},
        {"value without closing quote", "#BEGINDICT\r\"0\" \"a\"\r\"1\" \"b\r#ENDDICT\r", {{0, "a"}}},
        {"key without a value", "#BEGINDICT\r\"0\" \"a\"\r\"1\"\r\"2\" \"c\"\r", {{0, "a"}}},
        {"key without closing quote", "#BEGINDICT\r\"0\" \"a\"\r\"1 b\r", {{0, "a"}}},
        {"no #BEGINDICT", "\"0\" \"a\"\r#ENDDICT\r", {}},
        {"#BEGINDICT as part of a word", "#BEGINDICTX\r\"0\" \"a\"\r", {}},
        {"empty text", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Dictionary(c.text), c.entries) << c.name;
}

TEST_F(GsaaPayloadReaders, TextPairs)
{
    struct Case {
        const char* name;
        std::string text;
        std::string first;
        std::string second;
    } const cases[] = {
        {"blank between", "\"Jobs\" \"Submitted\"", "Jobs", "Submitted"},
        {"any one character between", "\"3\",\"Pro\"", "3", "Pro"},
        {"no separator: the second opening quote is taken", "\"Jobs\"\"Submitted\"", "Jobs", ""},
        {"two characters between", "\"a\"  \"b\"", "a", ""},
        {"text after the pair is ignored", "\"a\" \"b\" \"c\" rest", "a", "b"},
        {"escapes", "\"line\\nend\" \"tab\\there\"", "line\rend", "tab\there"},
        {"empty values", "\"\" \"\"", "", ""},
        {"second without closing quote", "\"a\" \"b c", "a", "b c"},
        {"first without closing quote", "\"a b", "a b", ""},
        {"first not quoted: its first character is the separator", "a\" \"b\"", "", " "},
        {"UTF-8", "\"\xC3\xA9t\xC3\xA9\" \"\xE6\x97\xA5\"", "\xC3\xA9t\xC3\xA9", "\xE6\x97\xA5"},
        {"empty text", "", "", ""},
    };
    for (const Case& c : cases) {
        const GsaaTextPair pair = ReadAgentTextPair(Utf8(c.text));
        EXPECT_EQ(Text(pair.first), c.first) << c.name;
        EXPECT_EQ(Text(pair.second), c.second) << c.name;
    }
}

}  // namespace
