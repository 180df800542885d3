#include "base/prefs/GDictionary.h"

#include "base/streams/GBin2TextStream.h"
#include "base/streams/GBufferedInStreamDecorator.h"
#include "base/streams/GText2BinStream.h"
#include "tests/support/MemoryStreams.h"
#include "PrefsTestSupport.h"

namespace prefs_test {
namespace {

using BytesInStream = test_support::MemoryInStream;
using BytesOutStream = test_support::MemoryOutStream;

class GDictionaryTest : public PrefsTest {
protected:
    // Reads one block from bytes; the pairs as sorted "key=value" lines joined by "|".
    static bool Read(const std::string& bytes, GEncoding* encoding, std::string& pairs)
    {
        BytesInStream in(bytes);
        GBufferedInStreamDecorator buffered(&in, 1024);
        GBin2TextStream text(&buffered, encoding);
        GDictionary dictionary;
        dictionary.Set(Text("stale"), Text("x"));
        const bool ok = dictionary.Read(text);
        std::vector<std::string> lines;
        for (const auto& slot : dictionary.GetTable())
            lines.push_back(U8(slot.key) + "=" + U8(slot.value));
        std::sort(lines.begin(), lines.end());
        pairs.clear();
        for (const std::string& line : lines)
            pairs += (pairs.empty() ? "" : "|") + line;
        return ok;
    }
    static std::string Write(const GDictionary& dictionary, GEncoding* encoding)
    {
        BytesOutStream out;
        GText2BinStream text(out, encoding);
        dictionary.Write(text);
        return out.Bytes();
    }
};

TEST_F(GDictionaryTest, WritesOneBlockAndReadsItBack)
{
    GDictionary dictionary;
    dictionary.Set(Text("LanguageID"), Text("de"));
    EXPECT_EQ(Write(dictionary, UTF8()), "#BEGINDICT\r\"LanguageID\" \"de\"\r#ENDDICT\r");
    EXPECT_EQ(Write(GDictionary(), UTF8()), "#BEGINDICT\r#ENDDICT\r");

    dictionary.Set(Text("Path\tName \"q\""), Text("Disk:a\\b\r\nc \xE6\x97\xA5"));
    dictionary.Set(Text("LanguageID"), Text("fr"));
    int32_t slot = -7;
    EXPECT_EQ(dictionary.Find(Text("Missing"), slot), -1);
    EXPECT_EQ(slot, -7);
    ASSERT_GE(dictionary.Find(Text("LanguageID"), slot), 0);
    EXPECT_EQ(U8(dictionary.GetValueAt(slot)), "fr");

    for (GEncoding* encoding : {UTF8(), Unicode()}) {
        std::string pairs;
        EXPECT_TRUE(Read(Write(dictionary, encoding), encoding, pairs));
        EXPECT_EQ(pairs, "LanguageID=fr|Path\tName \"q\"=Disk:a\\b\rc \xE6\x97\xA5");
    }
}

TEST_F(GDictionaryTest, ReadingEndsAtAnyHashTokenAndStopsAtAFault)
{
    const struct {
        const char* block;
        bool ok;
        const char* pairs;
    } cases[] = {
        {"#BEGINDICT\n\"a\" \"1\"\n#END\n", true, "a=1"},
        {"#BEGINDICT\r\"a\" \"1\"\r\r\"b\" \"2\"\r#ENDDICT\r", false, "a=1"},
        {"BEGINDICT\r\"a\" \"1\"\r#ENDDICT\r", false, ""},
        {"#BEGINDICT\r\"a\" \"1\"\r\"b\" 2\r#ENDDICT\r", false, "a=1"},
        {"#BEGINDICT\r\"a\" \"1\"\r", false, "a=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        std::string pairs;
        EXPECT_EQ(Read(c.block, UTF8(), pairs), c.ok);
        EXPECT_EQ(pairs, c.pairs);
    }
}

}  // namespace
}  // namespace prefs_test
