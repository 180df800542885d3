#include "base/core/GBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/core/GByteHelpers.h"
#include "base/core/GTable.h"
#include "base/messages/GErrorCodes.h"
#include "tests/support/ExceptionAssertions.h"

namespace {

std::string Str(const GBuffer& b)
{
    return std::string(b.GetBytes() ? b.GetBytes() : "", size_t(b.GetLength()));
}

GBuffer Borrowed(const char* s)
{
    GBuffer b;
    b.SetBorrowed(s);
    return b;
}

// Restores the process-wide line-end mode after a test changes it.
struct LineEndMode {
    LineEndMode(bool cr, bool lf) : savedCR(GLineEndEmitsCR()), savedLF(GLineEndEmitsLF()) { GSetLineEndMode(cr, lf); }
    ~LineEndMode() { GSetLineEndMode(savedCR, savedLF); }
    bool savedCR, savedLF;
};

}  // namespace

// ---- owned and borrowed storage ----

TEST(GBufferStorage, CStringCopyIsOwnedWithTwoSpareBytes)
{
    GBuffer b("abc");
    EXPECT_TRUE(b.IsOwned());
    EXPECT_EQ(b.GetLength(), 3);
    EXPECT_EQ(b.GetCapacity(), 5u);
    EXPECT_STREQ(b.GetCString(), "abc");
    EXPECT_EQ(GBuffer(static_cast<const char*>(nullptr)).GetLength(), 0);
    EXPECT_STREQ(GBuffer().GetCString(), "");
    EXPECT_EQ(GBuffer().GetData(), nullptr);
}

TEST(GBufferStorage, BorrowedCopySharesUntilWritten)
{
    static const char text[] = "borrowed";
    GBuffer first = Borrowed(text);
    GBuffer copy(first);
    EXPECT_EQ(copy.GetBytes(), text);
    EXPECT_FALSE(copy.IsOwned());
    EXPECT_EQ(copy.GetCString(), text);  // already terminated: no copy

    char* data = copy.GetData();
    EXPECT_NE(data, text);
    EXPECT_TRUE(copy.IsOwned());
    EXPECT_EQ(first.GetBytes(), text);
    EXPECT_EQ(Str(copy), "borrowed");

    GBuffer assigned("own");
    assigned = first;  // borrowed source: owned storage freed, pointer taken
    EXPECT_EQ(assigned.GetBytes(), text);

    GBuffer keep("keep");
    const char* storage = keep.GetBytes();
    keep.SetBorrowed("");
    EXPECT_EQ(keep.GetLength(), 0);
    EXPECT_EQ(keep.GetBytes(), storage);
    EXPECT_TRUE(keep.IsOwned());
}

TEST(GBufferStorage, UnterminatedBorrowedViewIsCopiedForCString)
{
    static const char text[] = "abc  ";
    GBuffer b = Borrowed(text);
    GTrimRight(b);
    EXPECT_STREQ(b.GetCString(), "abc");
    EXPECT_TRUE(b.IsOwned());
    EXPECT_STREQ(text, "abc  ");
}

// Every writing operation on borrowed storage must leave the borrowed bytes alone.
TEST(GBufferStorage, WritesNeverTouchBorrowedBytes)
{
    LineEndMode mode(true, true);
    struct Case {
        const char* name;
        std::function<void(GBuffer&)> write;
        const char* expected;
    };
    const Case cases[] = {
        {"append byte", [](GBuffer& b) { b.Append('!'); }, "ab\rcd!"},
        {"append unit", [](GBuffer& b) { b.AppendUTF16('!'); }, "ab\rcd!\0"},
        {"reserve", [](GBuffer& b) { b.Reserve(1); }, "ab\rcd"},
        {"set length", [](GBuffer& b) { b.SetLength(2); }, "ab"},
        {"replace char", [](GBuffer& b) { b.ReplaceChar(0, 'c', 'C'); }, "ab\rCd"},
        {"replace", [](GBuffer& b) { b.Replace(0, 1, "A"); }, "Ab\rcd"},
        {"append range", [](GBuffer& b) { b.Append("xy"); }, "ab\rcdxy"},
        {"replace all", [](GBuffer& b) { b.ReplaceAll(0, "b", "B"); }, "aB\rcd"},
        {"line ends", [](GBuffer& b) { GConvertLineEnds(b); }, "ab\r\ncd"},
        {"swap bytes", [](GBuffer& b) { GSwapUTF16Bytes(b); }, "bac\rd"},
        {"swap units", [](GBuffer& b) { GSwapUTF16Units(b); }, "bac\rd"},
        {"get data", [](GBuffer& b) { b.GetData()[0] = 'Z'; }, "Zb\rcd"},
    };
    for (const Case& c : cases) {
        char text[] = "ab\rcd";
        GBuffer b = Borrowed(text);
        c.write(b);
        EXPECT_STREQ(text, "ab\rcd") << c.name;
        EXPECT_TRUE(b.IsOwned()) << c.name;
        const size_t n = c.name == std::string("append unit") ? 7 : std::strlen(c.expected);
        EXPECT_EQ(Str(b), std::string(c.expected, n)) << c.name;
    }
}

TEST(GBufferStorage, ReplaceOnBorrowedGrownAndInPlaceStorage)
{
    struct Case {
        int32_t pos, count;
        const char* source;
        const char* expected;
    };
    const Case cases[] = {{1, 1, "XYZ", "aXYZcdef"}, {0, 5, "Q", "Qf"}, {6, 0, "gh", "abcdefgh"}, {2, 4, "", "ab"}};
    for (const Case& c : cases) {
        GBuffer borrowed = Borrowed("abcdef");
        GBuffer grown("abcdef");  // capacity 8: the longer results need new storage
        GBuffer inPlace("abcdef");
        inPlace.Reserve(64);
        for (GBuffer* b : {&borrowed, &grown, &inPlace}) {
            b->Replace(c.pos, c.count, c.source, int32_t(std::strlen(c.source)));
            EXPECT_EQ(Str(*b), c.expected) << c.pos << "," << c.count << "," << c.source;
        }
    }
}

TEST(GBufferStorage, SourcesInsideTheBufferItself)
{
    GBuffer b("abc");
    b.Append(b);
    EXPECT_EQ(Str(b), "abcabc");
    b.Replace(0, 1, b.GetBytes() + 3, 3);  // source shifts during the edit
    EXPECT_EQ(Str(b), "abcbcabc");
    b.ReplaceAll(0, b, b);
    EXPECT_EQ(Str(b), "abcbcabc");
    b.SubstringTo(b, 5, -1);
    EXPECT_EQ(Str(b), "abc");
}

TEST(GBufferStorage, GrowthCapacities)
{
    struct Case {
        const char* name;
        std::function<void(GBuffer&)> grow;
        uint32_t capacity;
    };
    const Case cases[] = {
        {"byte", [](GBuffer& b) { b.Append('x'); }, 10},            // r = 8, + 2
        {"unit", [](GBuffer& b) { b.AppendUTF16(1); }, 10},         // r = 8, + 2
        {"range", [](GBuffer& b) { b.Append("0123456789"); }, 16},  // m = 12, + m / 3
        {"replace", [](GBuffer& b) { b.Replace(0, 0, "0123456789"); }, 16},
        {"reserve", [](GBuffer& b) { b.Reserve(20); }, 22},
    };
    for (const Case& c : cases) {
        GBuffer b;
        c.grow(b);
        EXPECT_EQ(b.GetCapacity(), c.capacity) << c.name;
    }
    GBuffer text;
    for (int i = 0; i < 1000; ++i)
        text.Append(char('a' + i % 26));
    EXPECT_EQ(text.GetLength(), 1000);
    EXPECT_EQ(text.GetBytes()[999], 'a' + 999 % 26);
}

// Growth near the largest capacity (31 bits) is cut to it instead of wrapping; a need beyond it is
// the memory error.
TEST(GBufferStorage, GrowthStopsAtTheLargestCapacity)
{
    const int64_t most = 0x7FFFFFFF;
    EXPECT_EQ(GBufferCapacityFor(12, 16), 16u);
    EXPECT_EQ(GBufferCapacityFor(20, 10), 20u);
    EXPECT_EQ(GBufferCapacityFor(1700000000, int64_t(1700000000) * 4 / 3), uint32_t(most));
    EXPECT_EQ(GBufferCapacityFor(most, most + most / 3), uint32_t(most));
    EXPECT_THROWS_CODE(GBufferCapacityFor(most + 1, most + 1), kErrOutOfMemory);
    EXPECT_EQ(GBuffer::CheckedLength(GBuffer::kMostLength), GBuffer::kMostLength);
    EXPECT_THROWS_CODE(GBuffer::CheckedLength(int64_t(GBuffer::kMostLength) + 1), kErrOutOfMemory);
}

// Requests beyond what a buffer can hold throw before anything is read or changed.
TEST(GBufferStorage, SizesBeyondTheLargestBufferThrowTheMemoryError)
{
    const char source[] = "0123456789";
    const int32_t most = GBuffer::kMostLength;
    const struct {
        const char* what;
        std::function<void(GBuffer&)> call;
    } kCases[] = {
        {"append", [&](GBuffer& b) { b.Append(source, most); }},
        {"append at the end", [&](GBuffer& b) { b.Append(source, INT32_MAX); }},
        {"replace", [&](GBuffer& b) { b.Replace(2, 1, source, most); }},
        {"reserve", [](GBuffer& b) { b.Reserve(INT32_MAX); }},
        {"set length", [](GBuffer& b) { b.SetLength(most + 1); }},
        {"assign", [&](GBuffer& b) { b.Assign(source, INT32_MAX); }},
    };
    for (const auto& c : kCases) {
        GBuffer b("kept");
        EXPECT_THROWS_CODE(c.call(b), kErrOutOfMemory) << c.what;
        EXPECT_EQ(Str(b), "kept") << c.what;
    }
}

TEST(GBufferStorage, AssignmentCopyMoveAndSwap)
{
    GBuffer a("first");
    GBuffer b(a);
    EXPECT_NE(a.GetBytes(), b.GetBytes());
    EXPECT_TRUE(a == b);
    b = b;
    EXPECT_EQ(Str(b), "first");
    GBuffer c(std::move(b));
    EXPECT_EQ(Str(c), "first");
    EXPECT_EQ(b.GetLength(), 0);
    GBuffer d("second");
    d.Swap(c);
    EXPECT_EQ(Str(d), "first");
    EXPECT_EQ(Str(c), "second");
    EXPECT_EQ(Str(GBuffer("ab") + GBuffer("cd")), "abcd");
    EXPECT_TRUE(GBuffer("ab") != GBuffer("abc"));
    GBuffer empty;
    d = empty;  // empty source: length 0, storage kept
    EXPECT_EQ(d.GetLength(), 0);
    EXPECT_TRUE(d.IsOwned());
}

// ---- number texts ----

TEST(GBufferNumbers, Decimals)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int32_t decimals;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {2, 3.14159, "3.14"}, {2, 2.999, "3"},    {0, 2.5, "3"},   {2, -0.001, "0"},
        {3, 1.5, "1.5"},      {3, 1.05, "1.05"},  {2, nan, "nan"}, {2, -nan, "-nan"},
        {20, 0.5, "0.5"},     {-1, 0.25, "0.25"}, {2, -7.0, "-7"}, {0, 1e20, "100000000000000000000"},
        {2, 100.0, "100"},    {1, -0.96, "-1"},   {16, 0.0, "0"},
    };
    for (const Case& c : cases) {
        GBuffer b;
        b.SetNumber(c.decimals, c.value);
        EXPECT_EQ(Str(b), c.text) << c.decimals << " " << c.value;
    }
    // Infinity is clamped to the largest double, all 309 digits of it written.
    GBuffer huge;
    huge.SetNumber(2, -inf);
    EXPECT_EQ(huge.GetLength(), 310);
    EXPECT_EQ(Str(huge).substr(0, 6), "-17976");
}

TEST(GBufferNumbers, PrintfFormat)
{
    struct Case {
        const char* format;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {"%f", 3.5, "3.5"},
        {"%f", 2.0, "2"},
        {"%f", -0.0001, "-0.0001"},
        {"%e", 1e10, "1e+10"},
        {"%.3e", 1.5e-7, "1.5e-07"},
        {"%g", 100.0, "100"},
        {"x=%f%%", 1.25, "x=1.25%"},
        {"%d", 1.0, ""},
        {"%s", 1.0, ""},
        {"%f %f", 1.0, ""},
        {"", 1.0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(GBuffer(GBuffer(c.format), c.value)), c.text) << c.format;
    // The largest value in "%f" is longer than any fixed scratch text.
    GBuffer big(GBuffer("%f"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(big.GetLength(), 309);
}

TEST(GBufferNumbers, IntegerTexts)
{
    EXPECT_EQ(Str(GBuffer(int32_t(-2147483647 - 1))), "-2147483648");
    EXPECT_EQ(Str(GBuffer(std::numeric_limits<int64_t>::min())), "-9223372036854775808");
    GBuffer b;
    b.SetNumber(int32_t(42));
    EXPECT_EQ(Str(b), "42");
}

TEST(GBufferNumbers, Parsing)
{
    const int64_t max = std::numeric_limits<int64_t>::max();
    const int64_t min = std::numeric_limits<int64_t>::min();
    struct Case {
        const char* text;
        int64_t value;
    };
    const Case cases[] = {
        {" \t-42x", -42},
        {"x42", 0},
        {"+7", 7},
        {"", 0},
        {"\f5", 0},  // form feed is not white space
        {"\v\r\n 12", 12},
        {"9223372036854775807", max},
        {"-9223372036854775808", min},
        {"99999999999999999999", max},
        {"-99999999999999999999", min},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GBuffer(c.text).ToInt64(), c.value) << c.text;
    EXPECT_EQ(GBuffer(" -5 ").ToLong(), -5);
    EXPECT_EQ(GBuffer("99999999999999999999").ToLong(), std::numeric_limits<long>::max());
}

// ---- searches ----

TEST(GBufferSearch, Patterns)
{
    struct Case {
        const char* text;
        const char* pattern;
        int32_t start;
        int32_t found;
    };
    const Case cases[] = {
        {"abcabc", "bc", 0, 1}, {"abcabc", "bc", 2, 4}, {"abcabc", "bc", 5, -1}, {"abcabc", "", 9, 0},
        {"", "", 0, 0},         {"", "a", 0, -1},       {"ab", "abc", 0, -1},    {"aab", "ab", -3, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GBuffer(c.text).Find(GBuffer(c.pattern), c.start), c.found) << c.text << "/" << c.pattern;

    GBuffer wide;
    for (int32_t u : {0x41, 0x42, 0x43, 0x42, 0x43})
        wide.AppendUTF16(u);
    GBuffer bc;
    bc.AppendUTF16(0x42);
    bc.AppendUTF16(0x43);
    EXPECT_EQ(wide.Find(bc, 0, true), 1);
    EXPECT_EQ(wide.Find(bc, 2, true), 3);
    EXPECT_EQ(wide.Find(GBuffer("C"), 0, true), 2);  // one byte: the unit 'C' with a zero high byte
    GBuffer odd("\x41");
    EXPECT_EQ(odd.Find(GBuffer("A"), 0, true), -1);  // no whole unit to compare
}

TEST(GBufferSearch, BytesAndUnits)
{
    const GBuffer b("a,b;c,");
    EXPECT_EQ(b.Find(',', 0), 1);
    EXPECT_EQ(b.Find(',', 2), 5);
    EXPECT_EQ(b.Find(',', 6), -1);
    EXPECT_EQ(b.FindLast(',', 4), 1);
    EXPECT_EQ(b.FindLast(',', 100), 5);  // the end is clamped
    EXPECT_EQ(b.FindLast('a', -1), -1);
    EXPECT_EQ(b.FindFirstOf(";,", 2, 2), 3);
    EXPECT_EQ(b.FindFirstOf(";,", 0, 0), -1);
    EXPECT_EQ(b.FindFirstNotOf("a,", 2, 0), 2);
    EXPECT_EQ(b.FindFirstNotOf("", 0, 4), 4);
    EXPECT_EQ(b.FindFirstNotOf("", 0, 6), -1);
    EXPECT_EQ(GBuffer(",,").FindFirstNotOf(",", 1, 0), -1);

    // Three bytes: one whole unit and an odd byte that no unit search reads.
    GBuffer units;
    units.AppendUTF16(0x263A);
    units.Append('\x3A');
    const uint16_t smile[] = {0x263A};
    const uint16_t other[] = {0x0041};
    EXPECT_EQ(units.FindUnit(0x263A, 0), 0);
    EXPECT_EQ(units.FindUnit(0x263A, 1), -1);
    EXPECT_EQ(units.FindLastUnit(0x263A, 50), 0);
    EXPECT_EQ(units.FindFirstOfUnits(smile, 1, 0), 0);
    EXPECT_EQ(units.FindFirstNotOfUnits(smile, 1, 0), -1);
    EXPECT_EQ(units.FindFirstNotOfUnits(other, 1, 0), 0);
    EXPECT_EQ(units.FindFirstNotOfUnits(other, 0, 0), 0);
}

TEST(GBufferSearch, ReplaceAllAndReplaceChar)
{
    struct Case {
        const char* text;
        int32_t start;
        const char* find;
        const char* with;
        const char* result;
        bool replaced;
    };
    const Case cases[] = {
        {"a.b.c", 0, ".", "::", "a::b::c", true},
        {"aaa", 0, "a", "aa", "aaaaaa", true},  // inserted text is not searched again
        {"abab", 1, "ab", "", "ab", true},
        {"abc", 0, "x", "y", "abc", false},
        {"abc", 0, "", "y", "abc", false},  // an empty pattern replaces nothing
    };
    for (const Case& c : cases) {
        GBuffer b(c.text);
        EXPECT_EQ(b.ReplaceAll(c.start, c.find, c.with), c.replaced) << c.text;
        EXPECT_EQ(Str(b), c.result) << c.text;
    }
    GBuffer b("a-b-c");
    EXPECT_TRUE(b.ReplaceChar(2, '-', '+'));
    EXPECT_EQ(Str(b), "a-b+c");
    EXPECT_FALSE(b.ReplaceChar(0, 'x', 'y'));
}

TEST(GBufferSearch, Substrings)
{
    struct Case {
        int32_t pos, count;
        const char* part;
    };
    const Case cases[] = {{2, -1, "cdef"}, {7, 1, ""}, {6, 3, ""}, {1, 2, "bc"}, {4, 99, "ef"}, {0, 0, ""}};
    const GBuffer b("abcdef");
    for (const Case& c : cases) {
        EXPECT_EQ(Str(b.Substring(c.pos, c.count)), c.part) << c.pos << "," << c.count;
        GBuffer out("old");
        b.SubstringTo(out, c.pos, c.count);
        EXPECT_EQ(Str(out), c.part);
    }
}

// ---- splitting, joining, trimming ----

TEST(GByteHelpers, SplitAndJoin)
{
    struct Case {
        const char* text;
        const char* delimiters;
        bool keepEmpty;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"/a//b/", "/", true, {"", "a", "", "b", ""}},
        {"/a//b/", "/", false, {"a", "b"}},
        {"", "/", true, {""}},
        {"", "/", false, {}},
        {"a/b", "", false, {"a/b"}},
        {"k=v;x", "=;", false, {"k", "v", "x"}},
    };
    for (const Case& c : cases) {
        GTable<char> delimiters;
        for (const char* d = c.delimiters; *d; ++d)
            delimiters.Append(*d);
        GTable<GBuffer> out;
        out.Append(GBuffer("stale"));
        GSplitBuffer(GBuffer(c.text), delimiters, out, c.keepEmpty);
        std::vector<std::string> got;
        for (const GBuffer& piece : out)
            got.push_back(Str(piece));
        EXPECT_EQ(got, c.pieces) << c.text << " keep " << c.keepEmpty;
    }

    GTable<GBuffer> items;
    GBuffer joined("old");
    GJoinBuffers(items, GBuffer(", "), joined);
    EXPECT_EQ(joined.GetLength(), 0);
    for (const char* s : {"a", "", "c"})
        items.Append(GBuffer(s));
    GJoinBuffers(items, GBuffer(", "), joined);
    EXPECT_EQ(Str(joined), "a, , c");
}

TEST(GByteHelpers, WhitespaceAndTrimming)
{
    for (int byte = 0; byte < 256; ++byte) {
        const bool white = byte == 8 || byte == 9 || byte == 10 || byte == 11 || byte == 13 || byte == 32;
        EXPECT_EQ(GIsWhitespace(char(byte)), white) << byte;
        EXPECT_EQ(GIsEscapeByte(byte), byte == 0x5C || byte == 0xA5 || byte == 0x80) << byte;
    }
    struct Case {
        const char* text;
        const char* left;
        const char* right;
    };
    const Case cases[] = {
        {" \tab c\r\n", "ab c\r\n", " \tab c"},
        {"x \f", "x \f", "x \f"},
        {"   ", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        GBuffer left(c.text), right(c.text);
        EXPECT_EQ(Str(GTrimLeft(left)), c.left) << c.text;
        EXPECT_EQ(Str(GTrimRight(right)), c.right) << c.text;
    }
}

// ---- line ends ----

TEST(GByteHelpers, LineEndConversion)
{
    struct Case {
        bool cr, lf;
        const char* result;
    };
    const Case cases[] = {
        {true, false, "a\rb\rc\rd"},
        {true, true, "a\r\nb\r\nc\r\nd"},
        {false, true, "a\nb\nc\nd"},
        {false, false, "abcd"},
    };
    for (const Case& c : cases) {
        LineEndMode mode(c.cr, c.lf);
        GBuffer b("a\r\nb\nc\rd");
        GConvertLineEnds(b);
        EXPECT_EQ(Str(b), c.result) << c.cr << c.lf;
    }
}

// ---- UTF-16 helpers ----

TEST(GByteHelpers, UTF16Swapping)
{
    GBuffer b;
    b.AppendUTF16(0x1234);
    uint16_t unit;
    std::memcpy(&unit, b.GetBytes(), 2);
    EXPECT_EQ(unit, 0x1234);  // host order

    GBuffer odd("\x01\x02\x03", 3);
    GSwapUTF16Bytes(odd);
    EXPECT_EQ(Str(odd), std::string("\x02\x01\x03", 3));
    GSwapUTF16Units(odd);
    EXPECT_EQ(Str(odd), std::string("\x01\x02\x03", 3));
    GBuffer one("\x05", 1);
    GSwapUTF16Units(one);
    EXPECT_EQ(Str(one), "\x05");
}

// ---- hex decoding ----

TEST(GByteHelpers, HexDecoding)
{
    struct Case {
        const char* hex;
        bool cr, lf;
        std::string bytes;
    };
    const Case cases[] = {
        {"5C74", true, false, "\t"},
        {"5C74", false, true, "\t"},
        {"5C6E", true, false, "\r"},
        {"5C6E", true, true, "\r\n"},
        {"5C6E", false, true, "\n"},
        {"5C6E", false, false, ""},
        {"A574", true, false, "\t"},  // yen-sign code page backslash
        {"415c5c74", true, false, "A\\\t"},
        {"5C7474", true, false, "\tt"},     // the escape looks at the raw previous byte
        {"4zz1", true, false, "\xFF\xF1"},  // non-digit: low digit gives FF, high digit F
        {"414", true, false, "A"},          // an odd last character is not read
        {"", true, false, ""},
    };
    for (const Case& c : cases) {
        LineEndMode mode(c.cr, c.lf);
        GBuffer out("old");
        GHexToBytes(c.hex, int32_t(std::strlen(c.hex)), out);
        EXPECT_EQ(Str(out), c.bytes) << c.hex << " " << c.cr << c.lf;
    }
}

// ---- hashes ----

TEST(GBufferHash, KnownValues)
{
    struct Case {
        const char* text;
        uint32_t murmur2, rotateXor;
    };
    const Case cases[] = {
        {"", 0x00000000u, 0x0u},
        {"\x02", 0x3F716198u, 0x12u},
        {"a", 0x92685F5Eu, 0x71u},
        {"abcd", 0x26873021u, 0x27454u},
        {"hello", 0xE56129CBu, 0x3E3AAFu},
        {"\xFF\xFE\x80", 0xA30EFE85u, 0xC060u},  // tail bytes are unsigned
        {"The quick brown fox jumps over the lazy dog", 0x212729D0u, 0xF7C7E681u},
    };
    const GBufferHashKind saved = GGetBufferHashKind();
    for (const Case& c : cases) {
        const int32_t n = int32_t(std::strlen(c.text));
        EXPECT_EQ(GMurmurHash2(c.text, n), c.murmur2) << c.text;
        EXPECT_EQ(GRotateXorHash(c.text, n), c.rotateXor) << c.text;
        GSetBufferHashKind(GBufferHashKind::Murmur2);
        EXPECT_EQ(GBuffer(c.text).Hash(), c.murmur2);
        GSetBufferHashKind(GBufferHashKind::RotateXor);
        EXPECT_EQ(Borrowed(c.text).Hash(), c.rotateXor);
    }
    GSetBufferHashKind(saved);
}
