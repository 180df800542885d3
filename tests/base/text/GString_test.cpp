#include <gtest/gtest.h>

#include <unicode/uchar.h>

#include <climits>
#include <clocale>
#include <string>
#include <vector>

#include "EncodingTestSupport.h"
#include "base/text/GPlatformEncoding.h"
#include "base/text/GSimpleEncoding.h"
#include "base/text/GString.h"
#include "GStringTestSupport.h"
#include "base/core/GTable.h"

using namespace encoding_test;
using namespace string_test;

namespace {

class GStringTest : public EncodingTest {
protected:
    static GEncoding* Ascii() { return GASCIIEncoding::GetInstance(); }
    static GEncoding* Utf8() { return GUTF8Encoding::GetInstance(); }
    static GEncoding* Utf16() { return GUnicodeEncoding::GetInstance(); }
    static GEncoding* MacRoman() { return GPlatformEncoding::GetSystemEncoding(); }

    static GString Utf8Text(const char* text) { return GString(text, Utf8(), true); }
};

TEST_F(GStringTest, EqualityAndHashAcrossEncodings)
{
    struct Case {
        const char* label;
        GString a;
        GString b;
        bool equal;
        bool equalInUtf16;  // after both are turned into UTF-16
    };
    const Case cases[] = {
        {"ASCII and UTF-8", GString("abc"), Utf8Text("abc"), true, true},
        {"ASCII and UTF-16", GString("abc"), Utf16Text(u"abc"), true, true},
        {"decomposed UTF-8 and composed UTF-16", Utf8Text("cafe\xCC\x81"), Utf16Text(u"caf\u00E9"), true, true},
        {"decomposed UTF-8 and composed Mac Roman", Utf8Text("e\xCC\x81"), GString("\x8E", MacRoman(), true), true,
         true},
        // One encoding object: the bytes are compared as they are.
        {"composed and decomposed, both UTF-8", Utf8Text("caf\xC3\xA9"), Utf8Text("cafe\xCC\x81"), false, true},
        {"decomposed UTF-16 kept normalised", Utf16Text(u"cafe\u0301"), Utf8Text("caf\xC3\xA9"), true, true},
        {"decomposed UTF-16 stored as it came", Utf16Text(u"cafe\u0301", false), Utf16Text(u"caf\u00E9"), false, false},
        {"Hangul jamo and syllable", Utf16Text(u"\u1100\u1161", false), Utf8Text("\xEA\xB0\x80"), false, false},
        {"null and empty ASCII", GString(), GString(""), true, true},
        {"different letters", GString("abc"), Utf8Text("abd"), false, false},
        {"prefix", GString("ab"), Utf16Text(u"abc"), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.label;
        EXPECT_EQ(c.a != c.b, !c.equal) << c.label;
        GString a(c.a);
        GString b(c.b);
        a.ConvertToUnicode();
        b.ConvertToUnicode();
        EXPECT_EQ(a == b, c.equalInUtf16) << c.label;
        // Texts equal across encodings hash alike: the hash is that of the normalised UTF-16.
        if (c.equalInUtf16) {
            EXPECT_EQ(c.a.Hash(), c.b.Hash()) << c.label;
            EXPECT_EQ(a.Hash(), c.a.Hash()) << c.label;
        }
    }
}

TEST_F(GStringTest, NullAndEmptyTexts)
{
    EXPECT_TRUE(GEmptyString.IsEmpty());
    EXPECT_EQ(GEmptyString.GetEncoding(), nullptr);
    GString text("abc");
    text.Clear();
    EXPECT_EQ(text.GetEncoding(), nullptr);
    EXPECT_TRUE(text.IsEmpty());
    text.ConvertToUnicode();
    EXPECT_EQ(text.GetEncoding(), Utf16());
    EXPECT_TRUE(text.IsEmpty());
}

TEST_F(GStringTest, ConversionResults)
{
    GBuffer out;
    EXPECT_EQ(Utf16Text(u"A\u20AC").ConvertTo(out, Ascii()), kConversionSubstituted);
    EXPECT_EQ(BytesOf(out), (std::vector<uint8_t>{'A', '@'}));
    EXPECT_EQ(GString("\xC3", Utf8(), true).ConvertTo(out, Utf16()), kConversionFailed);
    EXPECT_EQ(GString().ConvertTo(out, Ascii()), kConversionOK);
    EXPECT_TRUE(out.IsEmpty());
    // keepEncoding false decodes at once.
    GString decoded("caf\xC3\xA9", Utf8(), false);
    EXPECT_EQ(decoded.GetEncoding(), Utf16());
    EXPECT_EQ(UnitsOf(decoded.GetBuffer()), (std::vector<uint16_t>{'c', 'a', 'f', 0xE9}));
}

TEST_F(GStringTest, FindAndSubstring)
{
    GString text("abcdef");
    EXPECT_EQ(text.Find(GString("cd"), 0), 2);
    EXPECT_EQ(text.Find(GString("cd"), 3), -1);
    EXPECT_EQ(text.Find(GString(""), 5), 0);
    EXPECT_EQ(text.Find('f', 0), 5);
    EXPECT_EQ(text.Find('a', 6), -1);
    EXPECT_EQ(text.FindLast('a', -1), -1);
    EXPECT_EQ(text.FindLast('a', 99), 0);
    EXPECT_EQ(GString("").Find(GString("a"), 0), -1);

    const struct {
        int32_t pos;
        int32_t count;
        std::u16string expected;
    } substrings[] = {{2, -1, u"cdef"}, {10, 2, u""}, {4, 10, u"ef"}, {1, 0, u""}, {-3, 2, u"ab"}};
    for (const auto& s : substrings) {
        const GString part = text.Substring(s.pos, s.count);
        EXPECT_EQ(U16(part), s.expected) << s.pos << "," << s.count;
        EXPECT_EQ(part.GetEncoding(), Utf16());
    }
}

TEST_F(GStringTest, InsertAndRemoveClampToTheText)
{
    const struct {
        const char* label;
        void (*edit)(GString&);
        std::u16string expected;
    } cases[] = {
        {"insert text before the start", [](GString& t) { t.Insert(-3, GString("X")); }, u"Xabc"},
        {"insert text beyond the end", [](GString& t) { t.Insert(99, GString("X")); }, u"abcX"},
        {"insert itself", [](GString& t) { t.Insert(1, t); }, u"aabcbc"},
        {"insert a unit at the end", [](GString& t) { t.Insert(3, uint16_t('X')); }, u"abcX"},
        {"insert a unit beyond the end", [](GString& t) { t.Insert(10, uint16_t('X')); }, u"abc"},
        {"remove past the end", [](GString& t) { t.Remove(1, 99); }, u"a"},
        {"remove before the start", [](GString& t) { t.Remove(-2, 1); }, u"bc"},
        {"remove beyond the end", [](GString& t) { t.Remove(5, 1); }, u"abc"},
        {"remove the rest", [](GString& t) { t.Remove(1, -1); }, u"a"},
        {"remove a negative count", [](GString& t) { t.Remove(1, -7); }, u"abc"},
    };
    for (const auto& c : cases) {
        GString text("abc");
        c.edit(text);
        EXPECT_EQ(U16(text), c.expected) << c.label;
    }
}

TEST_F(GStringTest, ReplaceAllAndReplaceChar)
{
    GString text("aaa");
    EXPECT_TRUE(text.ReplaceAll(0, GString("a"), GString("aa")));
    EXPECT_EQ(U16(text), u"aaaaaa");

    GString untouched("abc");
    EXPECT_FALSE(untouched.ReplaceAll(0, GString(""), GString("x")));
    EXPECT_EQ(untouched.GetEncoding(), Ascii());

    GString fromStart("abab");
    EXPECT_TRUE(fromStart.ReplaceAll(2, Utf8Text("b"), Utf8Text("\xC3\xA9")));
    EXPECT_EQ(U16(fromStart), u"aba\u00E9");

    GString removing("a--b--c");
    EXPECT_TRUE(removing.ReplaceAll(0, GString("--"), GString()));
    EXPECT_EQ(U16(removing), u"abc");
    EXPECT_FALSE(removing.ReplaceAll(0, GString("x"), GString("y")));

    GString units("banana");
    EXPECT_TRUE(units.ReplaceChar(0, 'a', 'a'));
    EXPECT_TRUE(units.ReplaceChar(2, 'a', 'o'));
    EXPECT_EQ(U16(units), u"banono");
    EXPECT_FALSE(units.ReplaceChar(0, 'z', 'y'));
}

TEST_F(GStringTest, NumberParsingSaturates)
{
    const struct {
        const char* text;
        int32_t asInt;
        int64_t asInt64;
    } cases[] = {
        {"  42abc", 42, 42},
        {"abc", 0, 0},
        {"\t-42x", -42, -42},
        {"2147483648", INT32_MAX, 2147483648LL},
        {"-99999999999", INT32_MIN, -99999999999LL},
        {"99999999999999999999999", INT32_MAX, INT64_MAX},
        {"-9223372036854775808", INT32_MIN, INT64_MIN},
        {"-99999999999999999999999", INT32_MIN, INT64_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GString(c.text).ToInt(), c.asInt) << c.text;
        EXPECT_EQ(Utf8Text(c.text).ToInt64(), c.asInt64) << c.text;
    }
    EXPECT_EQ(GString(int64_t(-5000000000LL)).ToInt64(), -5000000000LL);
    GString number;
    number.SetNumber(2, 3.14159);
    EXPECT_EQ(U16(number), u"3.14");
}

TEST_F(GStringTest, AppendKeepsOrChangesTheEncoding)
{
    GString empty("");
    empty.Append(Utf8Text("x"));
    EXPECT_EQ(empty.GetEncoding(), Utf8());

    GString abc("abc");
    abc.Append(GString());
    EXPECT_EQ(abc.GetEncoding(), Ascii());
    abc.Append(GString("def"));
    EXPECT_EQ(abc.GetEncoding(), Ascii());
    EXPECT_EQ(U16(abc), u"abcdef");

    GString mixed("caf");
    mixed.Append(Utf8Text("e\xCC\x81"));
    EXPECT_EQ(mixed.GetEncoding(), Utf16());
    EXPECT_EQ(U16(mixed), u"caf\u00E9");

    EXPECT_EQ(U16(GString("a") + Utf16Text(u"b") + Utf8Text("c")), u"abc");
}

TEST_F(GStringTest, AppendingAndFormattingWithItself)
{
    GString text("0123456789");
    for (int i = 0; i < 6; ++i)
        text.Append(text);
    EXPECT_EQ(text.GetBuffer().GetLength(), 640);
    EXPECT_EQ(text.Find(GString("90"), 0), 9);

    GString pattern("<%1>");
    pattern.Format(pattern);
    EXPECT_EQ(U16(pattern), u"<<%1>>");

    GString twice("%1-%2");
    GTable<GString*> arguments;
    arguments.Append(&twice);
    arguments.Append(&twice);
    twice.Format(arguments);
    EXPECT_EQ(U16(twice), u"%1-%2-%1-%2");
}

TEST_F(GStringTest, FormatPlaceholders)
{
    const struct {
        const char* pattern;
        std::vector<const char*> arguments;  // null: a null argument
        std::u16string expected;
    } cases[] = {
        {"%1 and %2", {"x"}, u"x and %2"},
        {"%s-%s", {"a", "b"}, u"a-b"},
        {"100%", {}, u"100%"},
        {"%1+%1", {"x"}, u"x+x"},
        {"%1%1", {""}, u""},
        {"%0", {"x"}, u"%0"},
        {"%%1", {"x"}, u"%x"},
        {"%10", {"x"}, u"x0"},
        {"%1%s", {"x"}, u"xx"},
        {"%s%s", {"%s", "b"}, u"%sb"},
        {"[%1]", {nullptr}, u"[]"},
        {"%3%s%s", {"a"}, u"%3a%s"},
        {"%", {"x"}, u"%"},
        {"", {"x"}, u""},
    };
    for (const auto& c : cases) {
        std::vector<GString> values;
        values.reserve(c.arguments.size());
        GTable<GString*> arguments;
        for (const char* argument : c.arguments) {
            values.emplace_back(argument == nullptr ? "" : argument);
            arguments.Append(argument == nullptr ? nullptr : &values.back());
        }
        GString text(c.pattern);
        text.Format(arguments);
        EXPECT_EQ(U16(text), c.expected) << c.pattern;
        EXPECT_EQ(text.GetEncoding(), Utf16()) << c.pattern;
    }
    // The result is normalised.
    GString composed("%1");
    composed.Format(Utf16Text(u"e\u0301", false));
    EXPECT_EQ(UnitsOf(composed.GetBuffer()), (std::vector<uint16_t>{0xE9}));
}

TEST_F(GStringTest, CaseMappingIgnoresTheProcessLocale)
{
    const char* saved = std::setlocale(LC_ALL, nullptr);
    const std::string previous = saved != nullptr ? saved : "C";
    std::setlocale(LC_ALL, "C");  // the C library would map nothing beyond ASCII here
    GString lower = Utf16Text(u"\u00C0BC \u0130 \u0394", false);
    lower.ToLower();
    EXPECT_EQ(U16(lower), u"\u00E0bc i \u03B4");
    GString upper = Utf8Text("stra\xC3\x9F"
                             "e \xC3\xA9t\xC3\xA9");
    upper.ToUpper();
    EXPECT_EQ(U16(upper), u"STRA\u00DFE \u00C9T\u00C9");
    std::setlocale(LC_ALL, previous.c_str());

    GString null;
    null.ToUpper();
    EXPECT_EQ(null.GetEncoding(), nullptr);
}

TEST_F(GStringTest, DecodableTexts)
{
    EXPECT_TRUE(GIsDecodable(GBuffer("caf\xC3\xA9"), Utf8()));
    EXPECT_FALSE(GIsDecodable(GBuffer("caf\xC3"), Utf8()));
    EXPECT_FALSE(GIsDecodable(GBuffer("caf\xE9"), Ascii()));
    EXPECT_TRUE(GIsDecodable(GBuffer("\xFF"), MacRoman()));  // platform encodings are not checked

    // Tab, LF, CR and printable ASCII pass without decoding: every checked encoding must decode
    // them cleanly, and a text with any other byte must still be decoded.
    std::string plain = "\t\n\r";
    for (char c = 0x20; c < 0x7F; ++c)
        plain += c;
    GEncoding* checked[] = {GASCIIEncoding::GetInstance(),  GMacRomanEncoding::GetInstance(),
                            GPDFDocEncoding::GetInstance(), GWinAnsiEncoding::GetInstance(),
                            GUTF8Encoding::GetInstance(),   GUnicodeEncoding::GetInstance()};
    for (GEncoding* encoding : checked) {
        ASSERT_TRUE(GIsDecodingChecked(encoding));
        GBuffer utf16;
        EXPECT_EQ(
            GUnicodeEncoding::GetInstance()->ConvertFrom(GBuffer(plain.data(), int32_t(plain.size())), encoding, utf16),
            kConversionOK)
            << test_support::Str(encoding->GetName());
    }
    for (const std::string& bad : {std::string(20, 'a') + "\x06", std::string("\x80") + std::string(20, 'a')})
        EXPECT_FALSE(GIsCleanText(bad.data(), int32_t(bad.size()), GASCIIEncoding::GetInstance())) << bad;
}

}  // namespace
