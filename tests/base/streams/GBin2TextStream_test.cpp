#include "base/streams/GBin2TextStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/streams/GBufferedInStreamDecorator.h"
#include "TextStreamTestSupport.h"

using namespace text_stream_test;

namespace {

// UTF-32 little-endian: an encoding whose "A" is neither one nor two bytes.
class FourByteEncoding : public GEncoding {
public:
    int ConvertFrom(const GBuffer& in, const GEncoding* from, GBuffer& out) const override
    {
        GBuffer units;
        const int result = from->ToUnicode(in, this, units);
        out.SetLength(0);
        for (int32_t i = 0; i + 1 < units.GetLength(); i += 2) {
            const char wide[4] = {units.GetBytes()[i], units.GetBytes()[i + 1], 0, 0};
            out.Append(wide, 4);
        }
        return result;
    }
    int ToUnicode(const GBuffer& in, const GEncoding*, GBuffer& out) const override
    {
        out.SetLength(0);
        for (int32_t i = 0; i + 3 < in.GetLength(); i += 4)
            out.Append(in.GetBytes() + i, 2);
        return kConversionOK;
    }
    bool GetGlyphName(const GCharCode&, GBuffer& name) const override
    {
        name.SetLength(0);
        return false;
    }
    void GetCode(const GBuffer&, GCharCode&) const override {}
    const GBuffer& GetName() const override
    {
        static const GBuffer name("FourByteEncoding");
        return name;
    }
};

// A byte stream, its decorator and a reader over them, as callers stack them.
struct Stack {
    Stack(const std::string& bytes, GEncoding* encoding, int32_t bufferSize = 1024, std::vector<int32_t> pattern = {})
        : file(bytes, std::move(pattern)), buffered(&file, bufferSize), text(&buffered, encoding)
    {
    }
    MemoryInStream file;
    GBufferedInStreamDecorator buffered;
    GBin2TextStream text;
};

class GBin2TextStreamTest : public TextStreamTest {
protected:
    static std::vector<std::string> Lines(GBin2TextStream& in)
    {
        std::vector<std::string> lines;
        GString line;
        while (in.ReadLine(line) && lines.size() < 100)
            lines.push_back(U8(line));
        EXPECT_FALSE(in.ReadLine(line));
        return lines;
    }
    static std::string Rest(GBin2TextStream& in)
    {
        GBuffer rest;
        in.Read(rest, 1 << 20);
        return Str(rest);
    }
    static std::string Name(GEncoding* encoding) { return encoding ? Str(encoding->GetName()) : "<none>"; }
};

TEST_F(GBin2TextStreamTest, DecidesTheEncodingFromTheByteOrderMark)
{
    const struct {
        const char* label;
        std::string bytes;
        GEncoding* given;
        GEncoding* expected;
        std::string firstToken;
    } cases[] = {
        {"UTF-16 LE",
         std::string("\xFF\xFE"
                     "A\0B\0\r\0",
                     8),
         nullptr, Unicode(), "AB"},
        {"UTF-16 BE", std::string("\xFE\xFF\0A\0B\0\r", 8), nullptr, Unicode(), "AB"},
        {"UTF-8",
         "\xEF\xBB\xBF"
         "caf\xC3\xA9 x",
         nullptr, UTF8(), "caf\xC3\xA9"},
        {"no mark", "caf\x8E x", nullptr, System(), "caf\xC3\xA9"},
        {"one byte", "A", nullptr, System(), "A"},
        {"half a mark", "\xFF", nullptr, System(), "\xCB\x87"},
        {"UTF-8 given, mark", "\xEF\xBB\xBFk v", UTF8(), UTF8(), "k"},
        {"UTF-8 given, no mark", "k v", UTF8(), UTF8(), "k"},
        {"UTF-8 mark read as WinAnsi", "\xEF\xBB\xBFk v", WinAnsi(), WinAnsi(), "\xC3\xAF\xC2\xBB\xC2\xBFk"},
        {"Unicode given, no mark", std::string("K\0 \0", 4), Unicode(), Unicode(), "K"},
        {"Unicode given, BE mark", std::string("\xFE\xFF\0K\0 ", 6), Unicode(), Unicode(), "K"},
        {"Unicode mark, UTF-8 given", std::string("\xFF\xFEK", 3), UTF8(), UTF8(), "<null>"},
    };
    for (const auto& c : cases) {
        Stack in(c.bytes, c.given);
        GString token;
        EXPECT_TRUE(in.text.ReadToken(token)) << c.label;
        EXPECT_EQ(U8(token), c.firstToken) << c.label;
        if (token.GetEncoding() != nullptr) {
            EXPECT_EQ(Name(token.GetEncoding()), Name(c.expected)) << c.label;
        }
    }
}

TEST_F(GBin2TextStreamTest, EmptyInputHasNoLines)
{
    Stack in("", nullptr);
    GString text;
    EXPECT_FALSE(in.text.ReadLine(text));
    EXPECT_FALSE(in.text.ReadToken(text));
    EXPECT_FALSE(in.text.ReadQuotedString(text));
    EXPECT_EQ(in.text.SkipWhitespace(true), 0);
}

TEST_F(GBin2TextStreamTest, SetEncodingLooksForTheNewMarkOnly)
{
    Stack in("ab\n\xEF\xBB\xBFk\n", nullptr);
    GString line;
    ASSERT_TRUE(in.text.ReadLine(line));
    in.text.SetEncoding(System());  // the same encoding: nothing is read
    in.text.SetEncoding(UTF8());
    ASSERT_TRUE(in.text.ReadLine(line));
    EXPECT_EQ(U8(line), "k");
    EXPECT_EQ(Name(line.GetEncoding()), Name(UTF8()));
}

TEST_F(GBin2TextStreamTest, AcceptsEveryLineEnd)
{
    const struct {
        const char* label;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"CR", "a\rb\r", {"a", "b"}},
        {"LF", "a\nb\n", {"a", "b"}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"mixed, LF CR is two", "a\r\nb\n\rc", {"a", "b", "", "c"}},
        {"empty lines", "\r\r\n\n", {"", "", ""}},
        {"no end on the last line", "a\r\nlast", {"a", "last"}},
    };
    for (const auto& c : cases) {
        for (GEncoding* encoding : {UTF8(), Unicode()}) {
            Stack in(Encode(c.bytes, encoding), encoding, 3, {2, 1});
            EXPECT_EQ(Lines(in.text), c.lines) << c.label << " in " << Name(encoding);
        }
    }
}

TEST_F(GBin2TextStreamTest, TokenLeavesTheFollowingWhiteSpaceUnread)
{
    Stack in("  key\tvalue", UTF8());
    GString token;
    ASSERT_TRUE(in.text.ReadToken(token));
    EXPECT_EQ(U8(token), "key");
    EXPECT_EQ(in.text.SkipWhitespace(false), 1);
    EXPECT_EQ(Rest(in.text), "value");
}

TEST_F(GBin2TextStreamTest, ReadsQuotedStringsWithEscapes)
{
    const struct {
        const char* label;
        std::string bytes;
        bool ok;
        std::string text;
        std::string rest;
    } cases[] = {
        {"escapes", "\"a\\tb\\\"c\\qd\"rest", true, "a\tb\"c\\qd", "rest"},
        {"apostrophe and backslash", "\"\\'\\\\\"", true, "'\\", ""},
        {"line end", "\"a\\nb\"", true, "a\rb", ""},
        {"spans lines", "\"a\r\nb\" x", true, "a\r\nb", " x"},
        {"empty", "\"\"", true, "", ""},
        {"unterminated", "\"abc", false, "abc", ""},
        {"ends after a backslash", "\"ab\\", false, "ab\\", ""},
        {"not quoted", "x\"", false, "<null>", "x\""},
    };
    for (const auto& c : cases) {
        for (GEncoding* encoding : {UTF8(), Unicode()}) {
            Stack in(Encode(c.bytes, encoding), encoding, 2, {1});
            GString text;
            EXPECT_EQ(in.text.ReadQuotedString(text), c.ok) << c.label;
            EXPECT_EQ(U8(text), c.text) << c.label << " in " << Name(encoding);
            EXPECT_EQ(Rest(in.text), Encode(c.rest, encoding)) << c.label << " in " << Name(encoding);
        }
    }
}

TEST_F(GBin2TextStreamTest, ReadCharactersTakesWholeCharacters)
{
    Stack in(std::string("\xFE\xFF\0A\0B\0", 7), nullptr);
    GString text;
    EXPECT_EQ(in.text.ReadCharacters(1, text), 1);
    EXPECT_EQ(U8(text), "A");
    EXPECT_EQ(in.text.ReadCharacters(5, text), 1);  // the odd last byte is dropped
    EXPECT_EQ(U8(text), "B");
    EXPECT_EQ(in.text.ReadCharacters(1, text), -1);
    EXPECT_EQ(U8(text), "B");
}

// One document read by one script of operations: every block size, every pattern of short inner
// reads and every encoding must give the same results.
TEST_F(GBin2TextStreamTest, ResultsDoNotDependOnBlocksOrShortReads)
{
    const std::string longLine(300, 'l');
    const std::string longQuoted = std::string(255, 'x') + "\\t" + std::string(300, 'y') + "\\\"\xC3\xA9";
    const std::string document = "#BEGIN  cl\xC3\xA9\tvalue\r\n"
                                 " \"quoted \\\"one\\\"\\twith\\\\escapes\\n\"\t\"second\"\r" +
                                 longLine + "\n\"" + longQuoted + "\"\nlast line";
    using Step = std::function<std::string(GBin2TextStream&)>;
    auto token = [](GBin2TextStream& in) {
        GString t;
        bool ok = in.ReadToken(t);
        return (ok ? "+" : "-") + U8(t);
    };
    auto line = [](GBin2TextStream& in) {
        GString t;
        bool ok = in.ReadLine(t);
        return (ok ? "+" : "-") + U8(t);
    };
    auto quoted = [](GBin2TextStream& in) {
        GString t;
        bool ok = in.ReadQuotedString(t);
        return (ok ? "+" : "-") + U8(t);
    };
    auto skip = [](bool lineEnds) {
        return [lineEnds](GBin2TextStream& in) { return std::to_string(in.SkipWhitespace(lineEnds)); };
    };
    const std::vector<std::pair<Step, std::string>> script = {
        {token, "+#BEGIN"},
        {token, "+cl\xC3\xA9"},
        {skip(false), "1"},
        {line, "+value"},
        {skip(true), "1"},
        {quoted, "+quoted \"one\"\twith\\escapes\r"},
        {skip(false), "1"},
        {quoted, "+second"},
        {line, "+"},
        {line, "+" + longLine},
        {quoted, "+" + std::string(255, 'x') + "\t" + std::string(300, 'y') + "\"\xC3\xA9"},
        {line, "+"},
        {quoted, "-<null>"},
        {line, "+last line"},
        {line, "-"},
        {token, "-"},
    };
    const struct {
        const char* label;
        std::string bytes;
        GEncoding* given;
    } encodings[] = {
        {"UTF-8 given", Encode(document, UTF8()), UTF8()},
        {"UTF-8 mark", "\xEF\xBB\xBF" + Encode(document, UTF8()), nullptr},
        {"UTF-16 LE mark", "\xFF\xFE" + Encode(document, Unicode()), nullptr},
        {"system encoding", Encode(document, System()), nullptr},
    };
    const std::vector<std::vector<int32_t>> patterns = {{}, {1}, {1, 2, 3}, {5, 1, 7}};
    for (const auto& encoding : encodings) {
        for (int32_t bufferSize : {1, 2, 3, 7, 1024}) {
            for (const auto& pattern : patterns) {
                Stack in(encoding.bytes, encoding.given, bufferSize, pattern);
                std::string where = std::string(encoding.label) + ", block " + std::to_string(bufferSize) +
                                    ", pattern " + std::to_string(pattern.size());
                for (size_t i = 0; i < script.size(); ++i)
                    ASSERT_EQ(script[i].first(in.text), script[i].second) << where << ", step " << i;
            }
        }
    }
}

// Lines are scanned sixteen bytes at a time, checking on the way that they are plain ASCII; a
// byte that is not must still be checked, wherever it falls in a block or after the line end.
TEST_F(GBin2TextStreamTest, DecodingIsCheckedAtEveryPositionOfALine)
{
    const std::string plain(40, 'p');
    for (size_t at : {size_t(0), size_t(14), size_t(15), size_t(16), size_t(31), size_t(32), size_t(39)}) {
        for (const auto& [bad, expected] : {std::pair<std::string, std::string>{"\xFF", "<null>"},
                                            {"\xC3", "<null>"},
                                            {"\t", ""},
                                            {"\x7F", ""},
                                            {"\xC3\xA9", ""}}) {
            std::string line = plain;
            line.replace(at, 1, bad);
            const std::string text = expected.empty() ? line : expected;
            // The next line is plain and starts in the block that ends this one.
            Stack in(line + "\n" + plain + "\r\n" + bad + "\n", UTF8());
            const bool badText = expected == "<null>";
            EXPECT_EQ(Lines(in.text), (std::vector<std::string>{text, plain, badText ? "<null>" : bad}))
                << "at " << at << ", byte " << int(uint8_t(bad[0]));
        }
    }
}

// Tokens are found in the chunk where their white space ends; white space and tokens longer than a
// chunk still read whole, whatever the blocks.
TEST_F(GBin2TextStreamTest, LongTokensAndLongWhiteSpaceReadWhole)
{
    const std::string longToken(600, 'x');
    const std::string text = std::string(300, ' ') + "\r\n" + longToken + "\t y\n" + std::string(700, ' ');
    for (GEncoding* encoding : {UTF8(), WinAnsi()}) {
        for (int32_t bufferSize : {1, 7, 300, 1024}) {
            Stack in(text, encoding, bufferSize, {5, 300});
            GString token;
            ASSERT_TRUE(in.text.ReadToken(token)) << bufferSize;
            EXPECT_EQ(U8(token), longToken) << bufferSize;
            EXPECT_EQ(Rest(in.text).substr(0, 3), "\t y") << bufferSize;
            Stack again(text, encoding, bufferSize, {5, 300});
            ASSERT_TRUE(again.text.ReadToken(token));
            ASSERT_TRUE(again.text.ReadToken(token));
            EXPECT_EQ(U8(token), "y");
            EXPECT_FALSE(again.text.ReadToken(token));
            EXPECT_TRUE(token.IsEmpty());
        }
    }
}

TEST_F(GBin2TextStreamTest, BigEndianTextReadsLikeLittleEndian)
{
    std::string units = Encode("k1 v\r\"q\\\"\"", Unicode());
    for (size_t i = 0; i + 1 < units.size(); i += 2)
        std::swap(units[i], units[i + 1]);
    for (GEncoding* given : {static_cast<GEncoding*>(nullptr), Unicode()}) {
        Stack in("\xFE\xFF" + units, given, 3, {1, 2});
        GString text;
        ASSERT_TRUE(in.text.ReadToken(text));
        EXPECT_EQ(U8(text), "k1");
        ASSERT_TRUE(in.text.ReadLine(text));
        EXPECT_EQ(U8(text), " v");
        ASSERT_TRUE(in.text.ReadQuotedString(text));
        EXPECT_EQ(U8(text), "q\"");
    }
}

TEST_F(GBin2TextStreamTest, MalformedInputEndsCleanly)
{
    // Bad UTF-8 makes that line the null text; the lines around it stay.
    Stack badUTF8("ok\n\xC3(\n\xC0\xAF\nnext", UTF8(), 7, {3});
    EXPECT_EQ(Lines(badUTF8.text), (std::vector<std::string>{"ok", "<null>", "<null>", "next"}));

    // An odd UTF-16 length: the half character at the end is dropped, nothing hangs.
    Stack oddLines(std::string("\xFF\xFE"
                               "A\0\r\0B",
                               7),
                   nullptr, 1);
    EXPECT_EQ(Lines(oddLines.text), (std::vector<std::string>{"A", ""}));
    Stack oddToken(std::string("\xFF\xFE \0B", 5), nullptr, 1);
    GString text;
    EXPECT_FALSE(oddToken.text.ReadToken(text));  // the blank, then half a character
    Stack oddQuote(std::string("\xFF\xFE\"\0a\0b", 7), nullptr, 1);
    EXPECT_FALSE(oddQuote.text.ReadQuotedString(text));
    EXPECT_EQ(U8(text), "a");
    Stack halfQuote(std::string("\xFF\xFE\"", 3), nullptr, 1);
    EXPECT_FALSE(halfQuote.text.ReadQuotedString(text));
    EXPECT_EQ(Rest(halfQuote.text), "");

    // Characters of four bytes are read byte by byte, and every read moves on.
    auto* fourBytes = new FourByteEncoding;
    fourBytes->AddRef();
    {
        Stack wide(std::string("a\0\0\0\n\0\0\0b\0\0\0", 12), fourBytes);
        EXPECT_LE(Lines(wide.text).size(), size_t(12));
        Stack tokens(std::string("a\0\0\0 \0\0\0", 8), fourBytes);
        GString token;
        for (int i = 0; i < 12 && tokens.text.ReadToken(token); ++i) {
        }
        EXPECT_FALSE(tokens.text.ReadToken(token));
    }
    fourBytes->Release();
}

// A line or quoted string beyond what one text may hold comes in pieces or fails; nothing is lost.
TEST_F(GBin2TextStreamTest, OverlongTextsComeInPieces)
{
    const std::string huge(20 << 20, 'a');
    Stack lines(huge + "\nz", UTF8());
    GString line;
    size_t total = 0;
    int pieces = 0;
    while (lines.text.ReadLine(line) && line.GetBuffer().GetLength() > 1) {
        total += size_t(line.GetBuffer().GetLength());
        ++pieces;
    }
    EXPECT_EQ(total, huge.size());
    EXPECT_EQ(pieces, 2);
    EXPECT_EQ(U8(line), "z");

    Stack quoted("\"" + huge + "\"", UTF8());
    EXPECT_FALSE(quoted.text.ReadQuotedString(line));
    EXPECT_GE(line.GetBuffer().GetLength(), 16 << 20);
    EXPECT_LT(line.GetBuffer().GetLength(), int32_t(huge.size()));
}

}  // namespace
