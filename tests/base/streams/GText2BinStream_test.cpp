#include "base/streams/GText2BinStream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/streams/GBin2TextStream.h"
#include "FileStreamTestSupport.h"
#include "base/streams/GBufferedInStreamDecorator.h"
#include "base/streams/GFileInStream.h"
#include "base/streams/GFileOutStream.h"
#include "TextStreamTestSupport.h"

using namespace text_stream_test;

namespace {

using GText2BinStreamTest = TextStreamTest;

TEST_F(GText2BinStreamTest, MarksOnlyUnicodeAndEndsLinesWithCR)
{
    const struct {
        const char* label;
        GEncoding* encoding;
        std::string bytes;  // "A", a line end, U+4E00
    } cases[] = {
        {"Unicode", Unicode(),
         std::string("\xFF\xFE"
                     "A\0\r\0\0\x4E",
                     8)},
        {"UTF-8", UTF8(), "A\r\xE4\xB8\x80"},
        {"WinAnsi", WinAnsi(), "A\r@"},
        {"system", System(), "A\r@"},
    };
    for (const auto& c : cases) {
        MemoryOutStream::Record record;
        MemoryOutStream file(record);
        GText2BinStream out(file, c.encoding);
        out.Write(Text("A"));
        out.WriteLineEnd();
        out.Write(Text("\xE4\xB8\x80"));
        EXPECT_EQ(record.bytes, c.bytes) << c.label;
    }
}

TEST_F(GText2BinStreamTest, AnEmptyUnicodeFileHoldsItsMark)
{
    MemoryOutStream::Record record;
    {
        MemoryOutStream file(record);
        GText2BinStream out(file, Unicode());
    }
    EXPECT_EQ(record.bytes, "\xFF\xFE");
}

TEST_F(GText2BinStreamTest, QuotesWithEscapes)
{
    const struct {
        std::string value;
        std::string written;
        std::string readBack;
    } cases[] = {
        {"a\r\nb\t\"\\", "\"a\\nb\\t\\\"\\\\\"", "a\rb\t\"\\"},
        {"", "\"\"", ""},
        {"x\n\ry'", "\"x\\ny'\"", "x\ry'"},
    };
    for (const auto& c : cases) {
        MemoryOutStream::Record record;
        MemoryOutStream file(record);
        GText2BinStream out(file, UTF8());
        out.WriteQuoted(Text(c.value));
        EXPECT_EQ(record.bytes, c.written);

        MemoryInStream written(record.bytes);
        GBufferedInStreamDecorator buffered(&written, 1024);
        GBin2TextStream in(&buffered, UTF8());
        GString value;
        EXPECT_TRUE(in.ReadQuotedString(value));
        EXPECT_EQ(U8(value), c.readBack);
    }
}

TEST_F(GText2BinStreamTest, LeavesTheBorrowedStreamToItsOwner)
{
    MemoryOutStream::Record record;
    MemoryOutStream file(record);
    {
        GText2BinStream out(file, UTF8());
        out.Flush();
        EXPECT_EQ(out.Seek(5), 0);
        out.Write(GBuffer("raw"));
    }
    EXPECT_EQ(record.flushes, 0);
    EXPECT_FALSE(record.destroyed);
    EXPECT_EQ(record.bytes, "raw");
}

TEST_F(GText2BinStreamTest, AnOwningWriterClosesItsStream)
{
    MemoryOutStream::Record record;
    delete new GText2BinStream(new MemoryOutStream(record), UTF8());
    EXPECT_TRUE(record.destroyed);

    // A mark that cannot be written still closes the stream the writer took over.
    MemoryOutStream::Record failing;
    EXPECT_THROW(GText2BinStream(new MemoryOutStream(failing, 0), Unicode()), std::runtime_error);
    EXPECT_TRUE(failing.destroyed);
}

TEST_F(GText2BinStreamTest, WhatIsWrittenReadsBack)
{
    const struct {
        const char* label;
        GEncoding* writeIn;
        GEncoding* readIn;  // null: the reader detects
    } cases[] = {
        {"Unicode, detected", Unicode(), nullptr},
        {"Unicode, given", Unicode(), Unicode()},
        {"UTF-8", UTF8(), UTF8()},
        {"WinAnsi", WinAnsi(), WinAnsi()},
        {"MacRoman", MacRoman(), MacRoman()},
        {"system, detected", System(), nullptr},
    };
    const std::vector<std::string> values = {"plain",       "caf\xC3\xA9 \"quoted\"", "tab\there",
                                             "back\\slash", "two\r\nlines",           ""};
    for (const auto& c : cases) {
        MemoryOutStream::Record record;
        MemoryOutStream file(record);
        GText2BinStream out(file, c.writeIn);
        out.Write(Text("#BEGIN"));
        out.WriteLineEnd();
        for (const std::string& value : values) {
            out.Write(Text("key"));
            out.Write(Text(" "));
            out.WriteQuoted(Text(value));
            out.WriteLineEnd();
        }

        MemoryInStream written(record.bytes, {5, 1});
        GBufferedInStreamDecorator buffered(&written, 7);
        GBin2TextStream in(&buffered, c.readIn);
        GString text;
        ASSERT_TRUE(in.ReadToken(text)) << c.label;
        EXPECT_EQ(U8(text), "#BEGIN") << c.label;
        for (const std::string& value : values) {
            ASSERT_TRUE(in.ReadToken(text)) << c.label;
            EXPECT_EQ(U8(text), "key") << c.label;
            in.SkipWhitespace(false);
            ASSERT_TRUE(in.ReadQuotedString(text)) << c.label;
            std::string expected = value;
            if (expected == "two\r\nlines")
                expected = "two\rlines";
            EXPECT_EQ(U8(text), expected) << c.label;
            ASSERT_TRUE(in.ReadLine(text)) << c.label;
            EXPECT_EQ(U8(text), "") << c.label;
        }
        EXPECT_FALSE(in.ReadToken(text)) << c.label;
    }
}

// The stack callers build over a real file: an owning writer, then file stream, decorator and reader.
using TextFileTest = file_stream_test::FileTest;

TEST_F(TextFileTest, AWrittenFileIsClosedAndReadsBack)
{
    const auto openFiles = [] { return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}); };
    const std::string path = Path("prefs.txt");
    const auto openBefore = openFiles();
    {
        GText2BinStream out(new GFileOutStream(PathName(path), true), GUnicodeEncoding::GetInstance());
        out.Write(GString("#BEGIN"));
        out.WriteLineEnd();
        out.WriteQuoted(GString("a\tb"));
    }
    EXPECT_EQ(openFiles(), openBefore);
    EXPECT_EQ(file_stream_test::ReadFile(path), std::string("\xFF\xFE"
                                                            "#\0B\0E\0G\0I\0N\0"
                                                            "\r\0"
                                                            "\"\0a\0\\\0t\0b\0\"\0",
                                                            28));

    GFileInStream file(PathName(path));
    GBufferedInStreamDecorator buffered(&file, 1024);
    GBin2TextStream in(&buffered, nullptr);
    GString text;
    ASSERT_TRUE(in.ReadLine(text));
    EXPECT_EQ(text, GString("#BEGIN"));
    ASSERT_TRUE(in.ReadQuotedString(text));
    EXPECT_EQ(text, GString("a\tb"));
}

}  // namespace
