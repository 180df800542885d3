#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FileStreamTestSupport.h"
#include "base/core/GBuffer.h"
#include "base/streams/GFileBase.h"
#include "base/streams/GFileInStream.h"
#include "base/streams/GFileOutStream.h"
#include "base/text/GUTF8Encoding.h"
#include "base/messages/PUNIXSystemException.h"

namespace {

using namespace file_stream_test;

class GFileStreamTest : public FileTest {
protected:
    // A file of `size` bytes counting 0, 1, 2, ... (mod 256).
    std::string CountingFile(const std::string& name, size_t size)
    {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = char(i);
        WriteFile(Path(name), bytes);
        return Path(name);
    }

    static std::string ReadAll(GInStream& in, int32_t chunk)
    {
        std::string all;
        GBuffer out;
        while (in.Read(out, chunk) > 0)
            all += Str(out);
        return all;
    }
};

int NextByte(GInStream& in)
{
    GBuffer out;
    return in.Read(out, 1) == 1 ? uint8_t(out.GetBytes()[0]) : -1;
}

TEST_F(GFileStreamTest, ClonesReadFromTheirOwnPositions)
{
    GFileInStream first(PathName(CountingFile("f", 100)));
    GBuffer out;
    ASSERT_EQ(first.Read(out, 3), 3);
    std::unique_ptr<GInStream> clone(first.Clone());
    for (int i = 3; i < 10; ++i) {
        EXPECT_EQ(NextByte(*clone), i);
        EXPECT_EQ(NextByte(first), i);
    }
    clone->Reset();
    EXPECT_EQ(NextByte(*clone), 0);
    EXPECT_EQ(NextByte(first), 10);
}

TEST_F(GFileStreamTest, ClonesShareTheFileAcrossThreads)
{
    const std::string path = CountingFile("big", 1 << 20);
    const std::string expected = ReadFile(path);
    auto* original = new GFileInStream(PathName(path));
    std::vector<std::unique_ptr<GInStream>> clones;
    for (int i = 0; i < 4; ++i)
        clones.emplace_back(original->Clone());
    delete original;  // the clones keep the file open
    std::vector<std::string> results(clones.size());
    std::vector<std::thread> readers;
    for (size_t i = 0; i < clones.size(); ++i) {
        readers.emplace_back([&, i] {
            results[i] = ReadAll(*clones[i], int32_t(1000 + 997 * i));
            clones[i].reset();  // the last one closes the file
        });
    }
    for (std::thread& reader : readers)
        reader.join();
    for (const std::string& result : results)
        EXPECT_TRUE(result == expected);
}

TEST_F(GFileStreamTest, SkipStaysWithinTheFile)
{
    const struct {
        int32_t readFirst;
        int64_t skip;
        int64_t skipped;
        int next;  // -1: end of file
    } cases[] = {
        {0, 4, 4, 4}, {6, 10, 4, -1}, {10, 1, 0, -1}, {6, -2, -2, 4}, {3, -5, -3, 0}, {0, -1, 0, 0}, {0, 0, 0, 0},
    };
    const std::string path = CountingFile("ten", 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.readFirst << " then " << c.skip);
        GFileInStream in(PathName(path));
        GBuffer out;
        if (c.readFirst > 0) {
            ASSERT_EQ(in.Read(out, c.readFirst), c.readFirst);
        }
        EXPECT_EQ(in.Skip(c.skip), c.skipped);
        EXPECT_EQ(NextByte(in), c.next);
    }
}

TEST_F(GFileStreamTest, ReadEdges)
{
    GFileInStream in(PathName(CountingFile("f", 5)));
    GBuffer out("left over");
    EXPECT_EQ(in.Read(out, 0), -1);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(in.Read(out, 100), 5);
    EXPECT_EQ(in.Read(out, 100), -1);
    in.Reset();
    EXPECT_EQ(NextByte(in), 0);
}

TEST_F(GFileStreamTest, SizeIsAskedOncePerFileObject)
{
    const std::string path = CountingFile("growing", 10);
    GFileInStream in(PathName(path));
    EXPECT_EQ(in.GetSize(), 10);
    WriteFile(path, std::string(15, 'x'));
    EXPECT_EQ(in.GetSize(), 10);
    std::unique_ptr<GInStream> clone(in.Clone());
    EXPECT_EQ(static_cast<GFileInStream&>(*clone).GetSize(), 10);
    EXPECT_EQ(GFileInStream(PathName(path)).GetSize(), 15);
}

TEST_F(GFileStreamTest, OpenFailuresNameThePath)
{
    const std::string missing = Path("missing");
    try {
        GFileInStream in(PathName(missing));
        FAIL() << "opened";
    } catch (const PUNIXSystemException& e) {
        EXPECT_EQ(e.GetErrorNumber(), ENOENT);
        const std::string text = Str(e.GetFullText().ToBuffer(GUTF8Encoding::GetInstance()));
        EXPECT_EQ(text.rfind(missing + ": ", 0), 0u) << text;
    }
    const std::string locked = Path("locked");
    WriteFile(locked, "x");
    FileHolder holder(locked, GFileOpenMode::Write);
    ASSERT_TRUE(holder.IsOpen());
    EXPECT_THROW(GFileInStream in(PathName(locked)), PUNIXSystemException);
    EXPECT_THROW(GFileOutStream out(PathName(locked), false), PUNIXSystemException);
}

TEST_F(GFileStreamTest, OutStreamOverwritesFromTheStart)
{
    const std::string path = Path("out");
    for (const auto& [truncate, expected] : {std::pair{false, "abc3456789"}, std::pair{true, "abc"}}) {
        WriteFile(path, "0123456789");
        {
            GFileOutStream out(PathName(path), truncate);
            EXPECT_EQ(out.Write(Buf("abc")), 3);
        }
        EXPECT_EQ(ReadFile(path), expected);
    }
}

TEST_F(GFileStreamTest, OutStreamCreatesMissingFolders)
{
    const std::string path = Path("a/b/c/new.txt");
    {
        GFileOutStream out(PathName(path), false);
        out.Write(Buf("made"));
        EXPECT_EQ(out.GetSize(), 4);
    }
    EXPECT_EQ(ReadFile(path), "made");
}

TEST_F(GFileStreamTest, OutStreamSeeks)
{
    const std::string path = Path("seek");
    GFileOutStream out(PathName(path), true);
    out.Write(Buf("0123456789"));
    EXPECT_EQ(out.Seek(-3), -3);
    EXPECT_EQ(out.GetSize(), 10);  // asking the size keeps the pending move
    out.Write(Buf("xy"));
    EXPECT_EQ(ReadFile(path), "0123456xy9");
    EXPECT_EQ(out.Seek(-100), -9);  // held at the start
    out.Write(Buf("S"));
    out.Rewind();
    EXPECT_EQ(out.Seek(25), 25);
    out.Write(Buf("E"));
    EXPECT_EQ(out.GetSize(), 26);
    EXPECT_EQ(ReadFile(path), std::string("S123456xy9") + std::string(15, '\0') + "E");
}

TEST_F(GFileStreamTest, EmptyWriteLeavesAPendingSeekPending)
{
    GFileBase<PUNIXFileImp> file(PathName(Path("e")), false);
    file.OpenOnce(GFileOpenMode::Write | GFileOpenMode::Create);
    file.Write(Buf("0123456789"));
    file.MoveTo(3);
    EXPECT_EQ(file.Write(GBuffer()), 0);
    EXPECT_EQ(file.PUNIXFileImp::GetPosition(), 10);
    file.Write(Buf("x"));
    EXPECT_EQ(ReadFile(Path("e")), "012x456789");
}

TEST_F(GFileStreamTest, ReopeningKeepsWhatWasWritten)
{
    const std::string path = Path("reopen");
    GFileBase<PUNIXFileImp> file(PathName(path), false);
    file.OpenOnce(GFileOpenMode::Write | GFileOpenMode::Create | GFileOpenMode::Truncate);
    file.Write(Buf("hello"));
    file.SetReopenPending(true);
    file.Write(Buf(" world"));
    EXPECT_FALSE(file.IsReopenPending());
    EXPECT_EQ(ReadFile(path), "hello world");
}

}  // namespace
