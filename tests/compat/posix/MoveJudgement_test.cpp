// Tests what a move's judgement of items by their times stands on: a tick that divides what was
// written before it from what is written after it in the steps a file system keeps its times in;
// the comparison with a copy that asks only for what the copy's file system keeps; and the record
// that takes the move's own changes (a lend and its give-back, the unlinking of one name of a file
// of several) back from an item's time, and nobody else's. And the take-back of a placed tree:
// what stays is named by its own path, and no descriptor is kept.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "compat/posix/AccessLend.h"
#include "compat/posix/CopyJudgement.h"
#include "compat/posix/ItemCopy.h"
#include "compat/posix/JudgedRemoval.h"
#include "compat/posix/OwnDatings.h"
#include "tests/compat/posix/PrivateFileSystem.h"
#include "tests/support/TempFolder.h"

namespace {

using test_support::TempFolder;
using test_support::WriteFile;

constexpr int64_t kSecond = 1000000000;

struct stat StatusOf(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status;
}

int64_t ChangedOf(const std::string& path)
{
    return PosixCopy::ChangeTimeOf(StatusOf(path));
}

class FileClockTickOnTest : public ::testing::TestWithParam<const char*> {};

// Written before the tick: dated earlier; written after it: dated at the tick or later, however the
// file system cuts its times. On one that keeps whole seconds the tick is a whole second.
TEST_P(FileClockTickOnTest, DividesWhatWasWrittenBeforeItFromWhatAfterInTheFileSystemsSteps)
{
    TempFolder folder;
    const std::string mounted = folder / "mounted";
    const bool wholeSeconds = std::string(GetParam()) == "ext2";
    const int status = test_support::runOnPrivateFileSystem(mounted, GetParam(), [&] {
        WriteFile(mounted + "/before", "before");
        const int at = open(mounted.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int64_t step = PosixCopy::TimeGranularity(at);
        const int64_t tick = PosixCopy::FileClockTickOn(at);
        close(at);
        WriteFile(mounted + "/after", "after");
        int failed = 0;
        if (wholeSeconds != (step == kSecond) || (wholeSeconds && tick % kSecond != 0))
            failed |= 1;
        if (ChangedOf(mounted + "/before") >= tick)
            failed |= 2;
        if (ChangedOf(mounted + "/after") < tick)
            failed |= 4;
        return failed;
    });
    if (status == test_support::kNoPrivateMount)
        GTEST_SKIP() << "no " << GetParam() << " of our own here";
    EXPECT_EQ(status, 0) << "1: the step or the tick; 2: written before, dated after; 4: written after, dated before";
}

INSTANTIATE_TEST_SUITE_P(FileSystems, FileClockTickOnTest, ::testing::Values("ext2", "tmpfs"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A file on ext4 and its copy on a file system that keeps whole seconds: alike, though the copy's
// modification time lost its fraction; not alike once the bytes or the whole seconds differ.
TEST(LikeItsCopyTest, AsksOfTheTimesOnlyWhatTheCopysFileSystemKeeps)
{
    TempFolder folder;
    const std::string mounted = folder / "mounted";
    WriteFile(folder / "original", "original bytes");
    const struct timespec fraction[2] = {{1000000000, 123456789}, {1000000000, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, (folder / "original").c_str(), fraction, 0), 0);
    const int status = test_support::runOnPrivateFileSystem(mounted, "ext2", [&] {
        const int from = open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int into = open(mounted.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        {
            // Closed once copied: its lease goes with it.
            PosixCopy::Source source;
            unsigned notKept = 0;
            if (source.Open(from, "original", DT_UNKNOWN) != 0 ||
                PosixCopy::MakeCopy(source, into, "copy", PosixCopy::CreationIn(into), notKept) != 0)
                return 10;
        }
        const auto like = [&] {
            return PosixCopy::LikeItsCopy(from, "original", StatusOf(folder / "original"), into, "copy");
        };
        int failed = like() == PosixCopy::Likeness::Same ? 0 : 1;
        WriteFile(folder / "original", "ORIGINAL BYTES");
        utimensat(AT_FDCWD, (folder / "original").c_str(), fraction, 0);
        failed |= like() == PosixCopy::Likeness::Differs ? 0 : 2;
        WriteFile(folder / "original", "original bytes");
        const struct timespec later[2] = {{1000000001, 123456789}, {1000000001, 123456789}};
        utimensat(AT_FDCWD, (folder / "original").c_str(), later, 0);
        failed |= like() == PosixCopy::Likeness::Differs ? 0 : 4;
        return failed;
    });
    if (status == test_support::kNoPrivateMount)
        GTEST_SKIP() << "no ext2 of our own here";
    EXPECT_EQ(status, 0) << "1: the copy not alike; 2: other bytes alike; 4: another second alike";
}

// With a record in use, a lend and its give-back are taken back from the item's time; a change by
// anyone else after them is not, and nothing is without a record.
TEST(OwnDatingsTest, ALendAndItsGiveBackAreTheMovesOwnAndNothingElseIs)
{
    TempFolder folder;
    const std::string item = folder / "folder";
    ASSERT_EQ(mkdir(item.c_str(), 0300), 0);
    PosixCopy::FileClockTick();
    const int64_t before = ChangedOf(item);
    {
        const PosixCopy::OwnDatings datings;
        const int fd = open(item.c_str(), O_PATH | O_CLOEXEC);
        PosixCopy::Lend lend;
        PosixCopy::FileClockTick();
        ASSERT_EQ(PosixCopy::LendAccess(fd, S_IRUSR, lend), 0);
        PosixCopy::FileClockTick();
        ASSERT_EQ(PosixCopy::GiveBack(fd, lend), PosixCopy::GiveBackResult::GivenBack);
        close(fd);
        ASSERT_NE(ChangedOf(item), before);
        EXPECT_EQ(PosixCopy::ChangedBeforeOwn(StatusOf(item)), before);
        PosixCopy::FileClockTick();
        ASSERT_EQ(chmod(item.c_str(), 0700), 0);
        EXPECT_EQ(PosixCopy::ChangedBeforeOwn(StatusOf(item)), ChangedOf(item)) << "another's change";
    }
    EXPECT_EQ(PosixCopy::ChangedBeforeOwn(StatusOf(item)), ChangedOf(item)) << "no record in use";
}

// The unlinking of one name of a file of several dates the others: that time is the move's own
// until the file changes again.
TEST(OwnDatingsTest, UnlinkingOneNameOfAFileOfSeveralIsTheMovesOwn)
{
    TempFolder folder;
    WriteFile(folder / "first", "bytes");
    ASSERT_EQ(link((folder / "first").c_str(), (folder / "second").c_str()), 0);
    PosixCopy::FileClockTick();
    const int64_t before = ChangedOf(folder / "second");
    const PosixCopy::OwnDatings datings;
    const int at = open(folder.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    PosixCopy::FileClockTick();
    ASSERT_EQ(PosixCopy::UnlinkNoting(at, "first", StatusOf(folder / "first")), 0);
    close(at);
    ASSERT_NE(ChangedOf(folder / "second"), before);
    EXPECT_EQ(PosixCopy::ChangedBeforeOwn(StatusOf(folder / "second")), before);
    PosixCopy::FileClockTick();
    WriteFile(folder / "second", "changed");
    EXPECT_EQ(PosixCopy::ChangedBeforeOwn(StatusOf(folder / "second")), ChangedOf(folder / "second"));
}

size_t OpenDescriptors()
{
    size_t count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr)
            ++count;
        closedir(dir);
    }
    return count;
}

// A take-back of an unchanged tree removes it whole, folder by folder, and keeps no descriptor of
// any of them open.
TEST(TakeBackTest, RemovesAnUnchangedTreeWholeLeavingNoDescriptorOpen)
{
    TempFolder folder;
    const std::string tree = folder / "tree";
    for (const std::string& sub : {tree, tree + "/a", tree + "/a/b", tree + "/c"})
        ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    for (const std::string& file : {tree + "/f", tree + "/a/b/f", tree + "/c/f"})
        WriteFile(file, "bytes");
    const int at = open(folder.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int placed = open(tree.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int64_t complete = PosixCopy::FileClockTick();
    const size_t before = OpenDescriptors();
    EXPECT_EQ(PosixCopy::TakeBack(at, "tree", placed, complete), 0);
    EXPECT_EQ(OpenDescriptors(), before);
    close(placed);
    close(at);
    EXPECT_NE(access(tree.c_str(), F_OK), 0);
}

// A file added to a placed folder stays, and so does the folder, each named by its own path below
// it; what is unchanged in it goes.
TEST(TakeBackTest, NamesWhatStaysByItsOwnPath)
{
    TempFolder folder;
    const std::string tree = folder / "tree";
    ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
    for (const char* name : {"/a", "/b", "/c"})
        WriteFile(tree + name, "bytes");
    const int at = open(folder.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int placed = open(tree.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int64_t complete = PosixCopy::FileClockTick();
    WriteFile(tree + "/new", "another's");
    std::set<std::pair<std::string, int>> stays;
    EXPECT_NE(PosixCopy::TakeBack(at, "tree", placed, complete,
                                  [&](const std::string& relative, int error) {
                                      stays.insert({relative, error});
                                  }),
              0);
    close(placed);
    close(at);
    EXPECT_EQ(stays, (std::set<std::pair<std::string, int>>{{"", EBUSY}, {"new", EBUSY}}));
    EXPECT_EQ(access((tree + "/a").c_str(), F_OK), -1);
    EXPECT_EQ(access((tree + "/new").c_str(), F_OK), 0);
}

}  // namespace
