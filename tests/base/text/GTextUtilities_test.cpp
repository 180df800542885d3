#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EncodingTestSupport.h"
#include "base/text/GString.h"
#include "GStringTestSupport.h"
#include "base/core/GTable.h"
#include "base/text/GTextUtilities.h"

using namespace encoding_test;
using namespace string_test;

namespace {

class GTextUtilitiesTest : public EncodingTest {
protected:
    static GEncoding* Utf8() { return GUTF8Encoding::GetInstance(); }
    static GEncoding* Utf16() { return GUnicodeEncoding::GetInstance(); }

    static std::vector<std::u16string> Split(const GString& text, const char* separator, bool keepEmpty)
    {
        GTable<GString> parts;
        parts.Append(GString("stale"));
        GSplitString(text, GString(separator), parts, keepEmpty);
        std::vector<std::u16string> result;
        for (const GString& part : parts)
            result.push_back(U16(part));
        return result;
    }
};

TEST_F(GTextUtilitiesTest, SplitString)
{
    using Parts = std::vector<std::u16string>;
    const struct {
        const char* text;
        const char* separator;
        bool keepEmpty;
        Parts expected;
    } cases[] = {
        {"a::b", ":", true, {u"a", u"", u"b"}},
        {"a::b", ":", false, {u"a", u"b"}},
        {":a:", ":", true, {u"", u"a", u""}},
        {":a:", ":", false, {u"a"}},
        {"", ":", true, {u""}},
        {"", ":", false, {}},
        {":", ":", true, {u"", u""}},
        {"a:::b", "::", true, {u"a", u":b"}},
        {"/usr//lib/", "/", true, {u"", u"usr", u"", u"lib", u""}},
        {"abc", "", true, {u"abc"}},  // an empty separator does not split
        {"abc", "", false, {u"abc"}},
        {"", "", false, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Split(GString(c.text), c.separator, c.keepEmpty), c.expected) << c.text << " at " << c.separator;
    // Parts are normalised UTF-16 whatever the text's encoding.
    EXPECT_EQ(Split(GString("e\xCC\x81/x", Utf8(), true), "/", true), (Parts{u"\u00E9", u"x"}));
}

TEST_F(GTextUtilitiesTest, JoinStrings)
{
    GTable<GString> parts;
    GString result("stale");
    GJoinStrings(parts, GString("-"), result);
    EXPECT_EQ(result.GetEncoding(), nullptr);
    EXPECT_TRUE(result.IsEmpty());

    parts.Append(GString("x", Utf8(), true));
    GJoinStrings(parts, GString("-"), result);
    EXPECT_EQ(result.GetEncoding(), Utf8());

    parts.Append(GString("b"));
    GJoinStrings(parts, GString("-"), result);
    EXPECT_EQ(U16(result), u"x-b");
    EXPECT_EQ(result.GetEncoding(), Utf16());

    GString separator("+");
    GJoinStrings(parts, separator, separator);  // the result may be the separator itself
    EXPECT_EQ(U16(separator), u"x+b");
}

TEST_F(GTextUtilitiesTest, EscapeAndQuote)
{
    const struct {
        std::u16string text;
        std::u16string escaped;
    } cases[] = {
        {u"a\tb\r\nc\"d\\e", u"a\\tb\\nc\\\"d\\\\e"},
        {u"\r", u"\\n"},
        {u"\n", u"\\n"},
        {u"\n\r", u"\\n"},
        {u"\r\r\n\n", u"\\n\\n\\n"},
        {u"it's", u"it's"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        GString text = Utf16Text(c.text);
        GEscapeString(text);
        EXPECT_EQ(U16(text), c.escaped);
        EXPECT_EQ(text.GetEncoding(), Utf16());

        GString quoted = Utf16Text(c.text);
        GQuoteString(quoted);
        EXPECT_EQ(U16(quoted), u"\"" + c.escaped + u"\"");
    }
    GString ascii("tab\there");
    GEscapeString(ascii);
    EXPECT_EQ(U16(ascii), u"tab\\there");
    EXPECT_EQ(ascii.GetEncoding(), Utf16());

    GString units = Utf16Text(u"\r\n");
    GEscapeText(units);
    EXPECT_EQ(U16(units), u"\\n");
}

TEST_F(GTextUtilitiesTest, EqualsIgnoreCase)
{
    const struct {
        GString a;
        GString b;
        bool equal;
    } cases[] = {
        {GString("ABC"), GString("abc", Utf8(), true), true},
        {GString("\xC3\x89T\xC3\x89", Utf8(), true), Utf16Text(u"\u00E9t\u00E9"), true},
        {GString("Lng"), GString("LNG"), true},
        {GString("abc"), GString("abd"), false},
        {GString("stra\xC3\x9F"
                 "e",
                 Utf8(), true),
         GString("STRASSE"), false},  // unit by unit
        {GString(), GString(""), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GEqualsIgnoreCase(c.a, c.b), c.equal) << std::string(c.a.GetBuffer().GetCString());
    }
    GString unchanged("ABC");
    GEqualsIgnoreCase(unchanged, GString("abc"));
    EXPECT_EQ(unchanged.GetEncoding(), GASCIIEncoding::GetInstance());
}

TEST_F(GTextUtilitiesTest, BuffersAndLineEnd)
{
    EXPECT_EQ(UnitsOf(GToUnicodeBuffer("caf\xC3\xA9", Utf8())), (std::vector<uint16_t>{'c', 'a', 'f', 0xE9}));
    EXPECT_EQ(BytesOf(GToBuffer(Utf16Text(u"\u00E9"), Utf8())), (std::vector<uint8_t>{0xC3, 0xA9}));
    GString lineEnd;
    GLineEnd(lineEnd);
    EXPECT_EQ(BytesOf(lineEnd.GetBuffer()), (std::vector<uint8_t>{'\r'}));
    EXPECT_EQ(lineEnd.GetEncoding(), GASCIIEncoding::GetInstance());
}

}  // namespace
