// Tests the whole-or-nothing file writer: the target changes only at the commit, the sibling is
// owner-only while it fills, the final mode follows the replaced file or the umask, and a name that
// must stay free is never replaced.

#include "compat/posix/AtomicFile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace {

using test_support::Exists;
using test_support::ModeOf;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::WriteFile;

size_t EntriesIn(const std::string& folder)
{
    size_t count = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            count += std::string(entry->d_name) != "." && std::string(entry->d_name) != "..";
        closedir(dir);
    }
    return count;
}

TEST(AtomicFileTest, TheTargetChangesOnlyAtTheCommitAndKeepsItsMode)
{
    TempFolder folder;
    const std::string target = folder / "settings.xml";
    WriteFile(target, "old", 0604);
    PosixIO::AtomicFile file;
    ASSERT_EQ(file.Open(target), 0);
    EXPECT_EQ(ModeOf(file.TemporaryPath()), 0600u) << "nobody else may open it while it fills";
    ASSERT_EQ(file.Write("new contents", 12), 0);
    EXPECT_EQ(ReadFile(target), "old");
    ASSERT_EQ(file.Commit(), 0);
    EXPECT_EQ(file.FolderSyncError(), 0);
    EXPECT_EQ(ReadFile(target), "new contents");
    EXPECT_EQ(ModeOf(target), 0604u);
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);
}

TEST(AtomicFileTest, ANewFileGetsTheModeTheUmaskLeaves)
{
    TempFolder folder;
    const mode_t mask = umask(027);
    const int written = PosixIO::WriteFileAtomically(folder / "new", "x");
    umask(mask);
    ASSERT_EQ(written, 0);
    EXPECT_EQ(ModeOf(folder / "new"), 0640u);
}

TEST(AtomicFileTest, FailuresAndDiscardsLeaveTheTargetAndNoSibling)
{
    TempFolder folder;
    const std::string target = folder / "kept";
    WriteFile(target, "mine");
    PosixIO::AtomicFile::Options mustBeFree;
    mustBeFree.replace = false;
    EXPECT_EQ(PosixIO::WriteFileAtomically(target, "other", mustBeFree), EEXIST);
    {
        PosixIO::AtomicFile dropped;
        ASSERT_EQ(dropped.Open(target), 0);
        ASSERT_EQ(dropped.Write("half", 4), 0);
    }
    ASSERT_EQ(mkdir((folder / "folder").c_str(), 0700), 0);
    EXPECT_EQ(PosixIO::WriteFileAtomically(folder / "folder", "x"), EISDIR);
    EXPECT_EQ(PosixIO::WriteFileAtomically(folder / "missing/x", "x"), ENOENT);
    EXPECT_EQ(ReadFile(target), "mine");
    EXPECT_EQ(EntriesIn(folder.Path()), 2u) << "only the kept file and the folder";
    EXPECT_EQ(PosixIO::WriteFileAtomically(folder / "free", "x", mustBeFree), 0);
    EXPECT_EQ(ReadFile(folder / "free"), "x");
}

// A writer that cannot give the file its group back cuts the group's access to what anybody may
// do, as a copy does, so the replacement is never more open than the file was.
TEST(AtomicFileTest, AReplacementWhoseGroupCannotBeKeptLosesTheGroupsAccess)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    TempFolder folder;
    ASSERT_EQ(chmod(folder.Path().c_str(), 0777), 0);
    const std::string target = folder / "shared";
    WriteFile(target, "root's", 0664);
    ASSERT_EQ(test_support::RunAsNobody([&] { return PosixIO::WriteFileAtomically(target, "nobody's"); }), 0);
    EXPECT_EQ(ReadFile(target), "nobody's");
    EXPECT_EQ(ModeOf(target), 0644u);
}

// In a folder that gives new files its group, the replacement still gets the old file's group, so
// the folder's group gains no access the file did not give it.
TEST(AtomicFileTest, AReplacementInASetGroupFolderKeepsTheOldFilesGroup)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the folder another group";
    const gid_t folderGroup = 65534;
    TempFolder folder;
    ASSERT_EQ(chown(folder.Path().c_str(), uid_t(-1), folderGroup), 0);
    ASSERT_EQ(chmod(folder.Path().c_str(), 02700), 0);
    const std::string target = folder / "file";
    WriteFile(target, "old", 0640);
    ASSERT_EQ(chown(target.c_str(), uid_t(-1), 0), 0);
    ASSERT_EQ(PosixIO::WriteFileAtomically(target, "new"), 0);
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(info.st_gid, 0u);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

}  // namespace
