#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "FileStreamTestSupport.h"
#include "base/core/GBuffer.h"
#include "base/messages/GException.h"
#include "base/streams/GFileBase.h"
#include "base/streams/GFileOutStream.h"
#include "base/text/GString.h"
#include "base/text/GUTF8Encoding.h"
#include "base/streams/PUNIXFileImp.h"
#include "base/messages/PUNIXSystemException.h"

namespace {

using namespace file_stream_test;
using File = GFileBase<PUNIXFileImp>;

constexpr uint32_t kRead = GFileOpenMode::Read;
constexpr uint32_t kWrite = GFileOpenMode::Write | GFileOpenMode::Create;
constexpr uint32_t kTruncate = kWrite | GFileOpenMode::Truncate;
constexpr uint32_t kSharedRead = GFileOpenMode::Read | GFileOpenMode::SharedRead;

class PUNIXFileTest : public FileTest {};

// The error number of the PUNIXSystemException that body throws; 0 when it throws none.
template <class Body>
int SystemErrorOf(Body body)
{
    try {
        body();
    } catch (const PUNIXSystemException& e) {
        return e.GetErrorNumber();
    }
    return 0;
}

bool IsLockConflict(int error)
{
    return error == EAGAIN || error == EACCES;
}

TEST_F(PUNIXFileTest, OpensAgainstAnotherProcessesLocksAndKeepsTheContents)
{
    const struct {
        uint32_t held;
        uint32_t wanted;
        bool opens;
    } cases[] = {
        {kRead, kRead, true},        {kRead, kWrite, false},
        {kRead, kTruncate, false},  // the file keeps its bytes although the open asked to empty it
        {kWrite, kRead, false},      {kWrite, kTruncate, false},
        {kSharedRead, kWrite, true},  // shared opens take no record lock
    };
    const std::string path = Path("locked");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "held " << c.held << " wanted " << c.wanted);
        WriteFile(path, "contents");
        FileHolder holder(path, c.held);
        ASSERT_TRUE(holder.IsOpen());
        File file(PathName(path), false);
        const int error = SystemErrorOf([&] { file.OpenOnce(c.wanted); });
        EXPECT_EQ(error == 0, c.opens) << error;
        if (!c.opens) {
            EXPECT_TRUE(IsLockConflict(error)) << error;
        }
        EXPECT_EQ(ReadFile(path), "contents");
    }
}

TEST_F(PUNIXFileTest, SharedOpenTakesAWholeFileSharedLock)
{
    const std::string path = Path("shared");
    WriteFile(path, "x");
    FileHolder holder(path, kSharedRead);
    ASSERT_TRUE(holder.IsOpen());
    const int exclusive = RunInChild([&] {
        const int fd = open(path.c_str(), O_RDONLY);
        return flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1;
    });
    EXPECT_EQ(exclusive, 1);
    EXPECT_EQ(RunInChild([&] {
                  const int fd = open(path.c_str(), O_RDONLY);
                  return flock(fd, LOCK_SH | LOCK_NB) == 0 ? 0 : 1;
              }),
              0);
}

TEST_F(PUNIXFileTest, IsFileLockedSeesOtherProcessesOnly)
{
    const std::string path = Path("probe");
    WriteFile(path, "x");
    EXPECT_FALSE(PUNIXIsFileLocked(PathName(path)));
    for (uint32_t held : {kRead, kWrite}) {
        FileHolder holder(path, held);
        ASSERT_TRUE(holder.IsOpen());
        EXPECT_TRUE(PUNIXIsFileLocked(PathName(path))) << held;
    }
    EXPECT_FALSE(PUNIXIsFileLocked(PathName(path)));
    EXPECT_EQ(SystemErrorOf([&] { PUNIXIsFileLocked(PathName(Path("missing"))); }), ENOENT);
}

TEST_F(PUNIXFileTest, IsFileLockedKeepsThisProcessesOwnLocks)
{
    const std::string path = Path("own");
    const auto childCanRead = [&] {
        return RunInChild([&] {
                   File file(PathName(path), false);
                   file.OpenOnce(kRead);
                   return 0;
               }) == 0;
    };
    GFileOutStream out(PathName(path), false);
    ASSERT_FALSE(childCanRead());
    // Asked twice, also through a link, since a probe that opens and closes the file would drop
    // the lock on the first call.
    EXPECT_FALSE(PUNIXIsFileLocked(PathName(path)));
    ASSERT_EQ(symlink(path.c_str(), Path("link").c_str()), 0);
    EXPECT_FALSE(PUNIXIsFileLocked(PathName(Path("link"))));
    EXPECT_FALSE(childCanRead());
}

TEST_F(PUNIXFileTest, CreatesFoldersAndFilesWithTheRequestedModesLessTheUmask)
{
    const struct {
        mode_t umask;
        uint32_t folder;
        uint32_t openedFile;  // asked 0600
        uint32_t streamFile;  // asked 0666
    } cases[] = {
        {022, 0755, 0600, 0644},
        {027, 0750, 0600, 0640},
        {077, 0700, 0600, 0600},
        {0266, 0511, 0400, 0400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.umask);
        const mode_t saved = umask(c.umask);
        const std::string base = Path("u" + std::to_string(c.umask));
        {
            File file(PathName(base + "/a/b/opened"), false);
            file.OpenOnce(kWrite);
            GFileOutStream stream(PathName(base + "/c/stream"), false);
        }
        umask(saved);
        EXPECT_EQ(ModeOf(base), c.folder);
        EXPECT_EQ(ModeOf(base + "/a/b"), c.folder);
        EXPECT_EQ(ModeOf(base + "/a/b/opened"), c.openedFile);
        EXPECT_EQ(ModeOf(base + "/c/stream"), c.streamFile);
    }
}

TEST_F(PUNIXFileTest, RefusesPathsItCannotUseAsTheyStand)
{
    // Path names refuse a zero byte when set; one stored as it stands may still hold it.
    GPathName zero;
    zero.SetPathText(GString(Buf(Path("a") + std::string(1, '\0') + "b"), GUTF8Encoding::GetInstance(), true));
    const struct {
        GPathName path;
        int32_t code;
    } cases[] = {
        {PathName("relative/name"), kErrInvalidPath}, {zero, kErrBadName},  // never shortened
    };
    for (const auto& c : cases) {
        File file(c.path, false);
        try {
            file.OpenOnce(kWrite);
            ADD_FAILURE() << "opened";
        } catch (const GException& e) {
            EXPECT_EQ(e.GetCode(), c.code);
        }
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_EQ(ModeOf(Path("a")), 0xFFFFFFFF);
}

TEST_F(PUNIXFileTest, TruncatingOpenEmptiesAndPlainWriteOpenKeeps)
{
    const std::string path = Path("t");
    for (const auto& [mode, expected] : {std::pair{kWrite, "0123456789"}, std::pair{kTruncate, ""}}) {
        WriteFile(path, "0123456789");
        File file(PathName(path), false);
        file.OpenOnce(mode);
        EXPECT_EQ(ReadFile(path), expected);
    }
}

TEST_F(PUNIXFileTest, SizeOfOpenAndClosedFiles)
{
    const std::string path = Path("sized");
    WriteFile(path, "0123456789");
    File file(PathName(path), false);
    EXPECT_EQ(file.GetSize(), 10);  // never opened: from the path
    file.OpenOnce(kRead);
    GBuffer out;
    ASSERT_EQ(file.Read(out, 4), 4);
    EXPECT_EQ(file.GetSize(), 10);
    EXPECT_EQ(file.GetCachedPosition(), -1);
    EXPECT_EQ(file.PUNIXFileImp::GetPosition(), 4);
    ASSERT_EQ(file.Read(out, 100), 6);
    EXPECT_EQ(Str(out), "456789");
    EXPECT_EQ(file.Read(out, 100), 0);
    EXPECT_TRUE(out.IsEmpty());

    EXPECT_EQ(File(PathName(Path("missing")), false).GetSize(), -1);
    EXPECT_EQ(SystemErrorOf([&] { File(PathName(path + "/below"), false).GetSize(); }), ENOTDIR);
}

// A FIFO takes part of a large write and gives reads in pieces; the file still moves every byte.
TEST_F(PUNIXFileTest, ShortTransfersThroughAFifoMoveEveryByte)
{
    const std::string path = Path("fifo");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::string sent(3 << 20, '\0');
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = char(i * 7 + i / 251);

    File reader(PathName(path), false);
    reader.OpenOnce(kRead);
    File writer(PathName(path), false);
    writer.OpenOnce(GFileOpenMode::Write);
    std::string received;
    bool shortRead = false;
    std::thread drain([&] {
        GBuffer out;
        while (int32_t count = reader.Read(out, 200000)) {
            shortRead = shortRead || count < 200000;
            received += Str(out);
        }
    });
    EXPECT_EQ(writer.Write(Buf(sent)), int32_t(sent.size()));
    EXPECT_EQ(writer.GetCachedPosition(), int64_t(sent.size()));
    writer.Close();
    drain.join();
    EXPECT_TRUE(shortRead);
    EXPECT_TRUE(received == sent);
}

TEST_F(PUNIXFileTest, FailedWriteThrows)
{
    File full(PathName("/dev/full"), false);
    full.OpenOnce(GFileOpenMode::Write);
    EXPECT_EQ(SystemErrorOf([&] { full.Write(Buf("bytes")); }), ENOSPC);
}

}  // namespace
