// Tests the whole-or-nothing file writer: the target changes only at the commit, the sibling is
// owner-only while it fills, the final mode follows the replaced file or the umask, and a name that
// must stay free is never replaced.

#include "compat/posix/AtomicFile.h"

#include <dirent.h>
#include <sys/xattr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/ItemMetadata.h"
#include "tests/support/TempFolder.h"

namespace {

using test_support::AclBytes;
using test_support::Exists;
using test_support::kNoAclId;
using test_support::MetadataOf;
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
TEST(AtomicFileTest, AReplacementWhoseGroupCannotBeKeptNarrowsTheGroupsAccess)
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

// A writer that may replace a file but not read it cannot read its user attributes either: those
// stay behind and the write goes on, no more open than the old file was.
TEST(AtomicFileTest, AReplacementOfAFileTheWriterMayNotReadLeavesItsAttributesBehind)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    TempFolder folder;
    ASSERT_EQ(chown(folder.Path().c_str(), 65534, 65534), 0);
    const std::string target = folder / "private";
    WriteFile(target, "root's", 0600);
    ASSERT_EQ(setxattr(target.c_str(), "user.a", "1", 1, 0), 0);
    ASSERT_EQ(test_support::RunAsNobody([&] { return PosixIO::WriteFileAtomically(target, "nobody's"); }), 0);
    EXPECT_EQ(ReadFile(target), "nobody's");
    EXPECT_EQ(ModeOf(target), 0600u);
    EXPECT_LT(getxattr(target.c_str(), "user.a", nullptr, 0), 0);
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

// user rw-, user 65533 rw-, group ---, mask rw-, other ---: the mode's group bits are the mask's.
const std::string kNamedUserAcl =
    AclBytes({{0x01, 6, kNoAclId}, {0x02, 6, 65533}, {0x04, 0, kNoAclId}, {0x10, 6, kNoAclId}, {0x20, 0, kNoAclId}});
// What a folder hands out: group r-x to the owning group and others.
const std::string kHandedOutAcl =
    AclBytes({{0x01, 7, kNoAclId}, {0x04, 5, kNoAclId}, {0x08, 5, 100}, {0x10, 5, kNoAclId}, {0x20, 5, kNoAclId}});

// A file rewritten in place keeps its access ACL and user attributes, as a copy keeps them: the
// owning group gets no access the mask would give it, nothing a folder hands out is added, and
// only the contents change.
TEST(AtomicFileTest, AReplacementKeepsTheOldFilesAclAndAttributes)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file another owner";
    struct Case {
        const char* name;
        bool acl;
        bool folderHandsOut;
    };
    for (const Case& c :
         {Case{"ACL and attributes", true, false}, Case{"the same in a folder that hands out an ACL", true, true},
          Case{"attributes only, in a folder that hands out an ACL", false, true}}) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string target = folder / "ticket.xml";
        WriteFile(target, "<old/>", 0600);
        ASSERT_EQ(chown(target.c_str(), 65533, 100), 0);
        if (c.acl) {
            ASSERT_EQ(
                setxattr(target.c_str(), "system.posix_acl_access", kNamedUserAcl.data(), kNamedUserAcl.size(), 0), 0);
        }
        // Handed out only once the old file is there: one without an ACL stays without.
        if (c.folderHandsOut) {
            ASSERT_EQ(setxattr(folder.Path().c_str(), "system.posix_acl_default", kHandedOutAcl.data(),
                               kHandedOutAcl.size(), 0),
                      0);
        }
        ASSERT_EQ(setxattr(target.c_str(), "user.note", "kept", 4, 0), 0);
        ASSERT_EQ(setxattr(target.c_str(), "user.org.netatalk.Metadata", "\0\1\2", 3, 0), 0);
        const auto before = MetadataOf(target);
        ASSERT_EQ(before.count("system.posix_acl_access"), c.acl ? 1u : 0u);
        ASSERT_EQ(PosixIO::WriteFileAtomically(target, "<new/>"), 0);
        EXPECT_EQ(ReadFile(target), "<new/>");
        EXPECT_EQ(MetadataOf(target), before);
    }
}

}  // namespace
