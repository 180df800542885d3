// Table tests of reading an HTTP answer's head: status lines, header line kinds, singleton headers,
// and which final answers are the whole of what was asked.
#include "compat/ipworks/internal/HttpResponseHead.h"

#include <gtest/gtest.h>

namespace {

using ipworks::HeaderLineKind;

TEST(HttpResponseHead, StatusLinesGiveVersionCodeAndReason)
{
    const struct {
        const char* line;
        const char* version;
        int code;
        const char* reason;
    } kCases[] = {
        {"HTTP/1.1 200 OK\r\n", "1.1", 200, "OK"},
        {"http/1.1 500 Boom", "1.1", 500, "Boom"},
        {"HTTP/1.1 500Boom", "1.1", 500, "Boom"},
        {"HTTP/1.0 404", "1.0", 404, ""},
        {"HTTP/1.1   503   Busy  now ", "1.1", 503, "Busy  now"},
        {"HTTP/1.1 OK", "1.1", 0, ""},
        {"HTTP/1.1 2000 Long", "1.1", 0, ""},
        {"HTTP/1.1 20", "1.1", 0, ""},
        {"HTTP/ 200 Bare", "", 200, "Bare"},
        {"HTXP/1.1 200 OK", "", 0, ""},
        {"", "", 0, ""},
    };
    for (const auto& c : kCases) {
        const ipworks::StatusLineParts parts = ipworks::ReadStatusLine(c.line);
        EXPECT_EQ(parts.version, c.version) << c.line;
        EXPECT_EQ(parts.code, c.code) << c.line;
        EXPECT_EQ(parts.reason, c.reason) << c.line;
    }
    EXPECT_EQ(ipworks::StatusLineOf("1.1", 500, "Boom"), "HTTP/1.1 500 Boom");
    EXPECT_EQ(ipworks::StatusLineOf("1.0", 204, ""), "HTTP/1.0 204");
}

// Only the empty line ends a head; lines of blanks and tabs continue the field before.
TEST(HttpResponseHead, OnlyTheEmptyLineEndsAHead)
{
    const struct {
        const char* line;
        HeaderLineKind kind;
    } kCases[] = {
        {"\r\n", HeaderLineKind::End},
        {"\n", HeaderLineKind::End},
        {" \r\n", HeaderLineKind::Continuation},
        {"\t\r\n", HeaderLineKind::Continuation},
        {" more\r\n", HeaderLineKind::Continuation},
        {"HTTP/1.1 200 OK\r\n", HeaderLineKind::Status},
        {"http/1.1 500 Boom\r\n", HeaderLineKind::Status},
        {"Name: value\r\n", HeaderLineKind::Field},
        {"no colon\r\n", HeaderLineKind::Other},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ipworks::KindOfHeaderLine(c.line), c.kind) << "[" << c.line << "]";
    std::string name;
    std::string value;
    ipworks::SplitHeaderField("Content-Length :  42 \r\n", name, value);
    EXPECT_EQ(name, "Content-Length");
    EXPECT_EQ(value, "42");
}

TEST(HttpResponseHead, ContentLengthsArePlainDecimalNumbers)
{
    const struct {
        const char* value;
        int64_t length;
    } kCases[] = {{"0", 0},     {"42", 42}, {"123456789012345678", 123456789012345678},
                  {"", -1},     {"-1", -1}, {"4, 4", 4},
                  {"4, 7", -1}, {"4x", -1}, {"1234567890123456789", -1},
                  {"0x10", -1}};
    for (const auto& c : kCases)
        EXPECT_EQ(ipworks::ContentLengthOf(c.value), c.length) << c.value;
}

TEST(HttpResponseHead, ARepeatedRangeOrDisagreeingLengthsAreAConflict)
{
    const struct {
        std::vector<std::string> lengths;
        size_t ranges;
        bool conflict;
    } kCases[] = {
        {{}, 0, false},
        {{"4"}, 1, false},
        {{"4", "4"}, 0, false},
        {{"4", " 4"}, 0, false},
        {{"4", "5"}, 0, true},
        {{"4", "4", "5"}, 1, true},
        {{}, 2, true},
        {{"4"}, 3, true},
        // A comma list is the field repeated.
        {{"4, 4"}, 0, false},
        {{"4, 7"}, 0, true},
        {{"4,"}, 0, false},
        {{"4", "4, 5"}, 0, true},
        {{"4x"}, 0, true},
        // libcurl would read to the end of the connection past a length it cannot hold.
        {{"99999999999999999999"}, 0, true},
        {{","}, 0, true},
        {{""}, 0, true},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(!ipworks::SingletonHeaderConflict(c.lengths, c.ranges).empty(), c.conflict)
            << c.lengths.size() << " lengths, " << c.ranges << " ranges";
}

// A GET, or any method whose answer goes into a local file, takes a 2xx that carries the whole
// representation, a 206 to a range it asked for, or one that covers the whole; other methods take
// any 2xx.
TEST(HttpResponseHead, OnlyTheWholeOfWhatWasAskedIsTaken)
{
    const struct {
        const char* verb;
        bool intoLocalFile;
        int status;
        bool rangeAsked;
        const char* contentRange;
        bool whole;
    } kCases[] = {
        {"GET", false, 200, false, "", true},
        {"GET", false, 203, false, "", true},
        {"GET", false, 299, false, "", true},
        {"GET", false, 204, false, "", false},
        {"GET", false, 205, false, "", false},
        {"GET", false, 226, false, "", false},
        {"GET", false, 304, false, "", false},
        {"GET", false, 302, false, "", false},
        {"GET", false, 101, false, "", false},
        {"GET", false, 404, false, "", false},
        {"GET", false, 206, true, "bytes 400-999/1000", true},
        {"GET", false, 206, false, "bytes 0-3/100", false},
        {"GET", false, 206, false, "bytes 0-3/4", true},
        {"GET", false, 206, false, "bytes 0-3/*", false},
        {"GET", false, 206, false, "", false},
        {"GET", false, 200, true, "", false},
        {"PUT", false, 204, false, "", true},
        {"POST", false, 201, false, "", true},
        {"DELETE", false, 304, false, "", false},
        {"POST", false, 500, false, "", false},
        {"POST", true, 200, false, "", true},
        {"PUT", true, 204, false, "", false},
        {"DELETE", true, 205, false, "", false},
        {"POST", true, 206, false, "bytes 0-3/100", false},
        {"PUT", true, 206, false, "bytes 0-3/4", true},
        {"GET", true, 204, false, "", false},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ipworks::IsWholeAnswer(c.verb, c.intoLocalFile, c.status, c.rangeAsked, c.contentRange), c.whole)
            << c.verb << " " << c.intoLocalFile << " " << c.status << " [" << c.contentRange << "]";
    const struct {
        const char* contentRange;
        int64_t length;
    } kRanges[] = {{"bytes 0-3/4", 4},
                   {"Bytes 0-0/1", 1},
                   {" bytes 0-3/4 ", 4},
                   {"bytes 0-3/5", -1},
                   {"bytes 1-3/4", -1},
                   {"bytes 0-3/*", -1},
                   {"bytes 0-/4", -1},
                   {"0-3/4", -1},
                   {"bytes 0--1/0", -1},
                   {"bytes 0-3/4x", -1},
                   {"", -1}};
    for (const auto& c : kRanges)
        EXPECT_EQ(ipworks::WholeRangeLength(c.contentRange), c.length) << c.contentRange;
}

}  // namespace
