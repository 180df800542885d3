#include "base/streams/GBufferedInStreamDecorator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TextStreamTestSupport.h"

using namespace text_stream_test;

namespace {

std::string Numbered(int32_t count)
{
    std::string bytes;
    for (int32_t i = 0; i < count; ++i)
        bytes += char('a' + i % 26);
    return bytes;
}

std::string ReadString(GInStream& in, int32_t n)
{
    GBuffer out;
    in.Read(out, n);
    return Str(out);
}

TEST(GBufferedInStreamDecoratorTest, ReadsAcrossBlocksAndEndsWithMinusOne)
{
    MemoryInStream inner(Numbered(3000));
    GBufferedInStreamDecorator in(&inner, 1024);
    GBuffer out("stale");
    EXPECT_EQ(in.Read(out, 0), -1);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(in.Read(out, 2500), 2500);
    EXPECT_EQ(Str(out), Numbered(2500));
    EXPECT_EQ(in.Read(out, 1000), 500);
    EXPECT_EQ(in.Read(out, 1), -1);
    EXPECT_TRUE(out.IsEmpty());
}

TEST(GBufferedInStreamDecoratorTest, PushesBackIntoThePreviousBlockAndNoFurther)
{
    const std::string bytes = Numbered(3000);
    MemoryInStream inner(bytes);
    GBufferedInStreamDecorator in(&inner, 1024);
    ReadString(in, 1000);
    ReadString(in, 100);
    EXPECT_EQ(in.PushBack(150), 150);
    EXPECT_EQ(ReadString(in, 150), bytes.substr(950, 150));
    // The previous block (1024) plus the consumed part of the current one (76).
    EXPECT_EQ(in.PushBack(5000), 1100);
    EXPECT_EQ(in.PushBack(1), 0);
    EXPECT_EQ(ReadString(in, 3000), bytes);
    EXPECT_EQ(in.PushBack(-4), 0);
}

// A Read that spans many short blocks can always be pushed back whole: the text reader reads
// a chunk and returns its rest, whatever the block size and however short the inner reads.
TEST(GBufferedInStreamDecoratorTest, PushesBackTheWholeLatestReadOverShortBlocks)
{
    const std::string bytes = Numbered(700);
    for (int32_t bufferSize : {1, 2, 3, 7, 1024}) {
        MemoryInStream inner(bytes, {1, 3, 2});
        GBufferedInStreamDecorator in(&inner, bufferSize);
        EXPECT_EQ(ReadString(in, 10), bytes.substr(0, 10)) << bufferSize;
        EXPECT_EQ(ReadString(in, 512), bytes.substr(10, 512)) << bufferSize;
        EXPECT_EQ(in.PushBack(511), 511) << bufferSize;
        EXPECT_EQ(ReadString(in, 1000), bytes.substr(11)) << bufferSize;
    }
}

TEST(GBufferedInStreamDecoratorTest, ResetToMarkReturnsToTheMark)
{
    const std::string bytes = Numbered(100);
    MemoryInStream inner(bytes, {4});
    GBufferedInStreamDecorator in(&inner, 7);
    EXPECT_EQ(in.ResetToMark(), -1);  // no mark: nothing moves
    ReadString(in, 5);
    in.Mark();
    EXPECT_EQ(ReadString(in, 10), bytes.substr(5, 10));
    EXPECT_EQ(in.ResetToMark(), 10);
    EXPECT_EQ(ReadString(in, 10), bytes.substr(5, 10));
    EXPECT_EQ(in.ResetToMark(), -1);  // the mark ended
    // Pushing back past the mark ends it.
    in.Mark();
    ReadString(in, 3);
    in.PushBack(4);
    EXPECT_EQ(in.ResetToMark(), -1);
}

TEST(GBufferedInStreamDecoratorTest, CloneContinuesAtTheSamePositionOnItsOwn)
{
    const std::string bytes = Numbered(100);
    MemoryInStream inner(bytes, {3});
    GBufferedInStreamDecorator in(&inner, 8);
    ReadString(in, 10);
    std::unique_ptr<GInStream> clone(in.Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(ReadString(*clone, 50), bytes.substr(10, 50));
    EXPECT_EQ(ReadString(in, 50), bytes.substr(10, 50));
    in.Reset();
    EXPECT_EQ(ReadString(in, 10), bytes.substr(0, 10));
    EXPECT_EQ(ReadString(*clone, 10), bytes.substr(60, 10));
}

}  // namespace
