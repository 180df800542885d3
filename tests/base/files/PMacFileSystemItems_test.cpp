#include <gtest/gtest.h>

#include <cstring>

#include "compat/macos/FileItemsCompat.h"
#include "compat/macos/FileMetadataCompat.h"
#include "base/messages/GDateTime.h"
#include "base/files/GFileType.h"
#include "base/files/PMacFileSystem.h"
#include "PMacFileSystemTestSupport.h"

namespace {

using namespace mac_files_test;
namespace mfs = PMacFileSystem;

class PMacFileSystemItemsTest : public MacFileLayerTest {};

TEST_F(PMacFileSystemItemsTest, CreatesWithTheUmaskAndNeverWidensExistingItems)
{
    EXPECT_TRUE(mfs::CreateFile(Path("new")));
    EXPECT_EQ(ItemModeOf(Native("new")), 0644u);
    EXPECT_EQ(ReadFile(Native("new")), "");

    WriteFile(Native("script"), "keep");
    chmod(Native("script").c_str(), 0755);
    WriteFile(Native("private"), "keep");
    chmod(Native("private").c_str(), 0600);
    EXPECT_FALSE(mfs::CreateFile(Path("script")));
    EXPECT_EQ(ItemModeOf(Native("script")), 0644u);  // execute cleared, nothing added
    EXPECT_FALSE(mfs::CreateFile(Path("private")));
    EXPECT_EQ(ItemModeOf(Native("private")), 0600u);
    EXPECT_EQ(ReadFile(Native("private")), "keep");

    // Missing ancestors are made, each 0777 less the umask.
    EXPECT_TRUE(mfs::CreateFolder(Path("a/b/c/d")));
    for (const char* folder : {"a", "a/b", "a/b/c", "a/b/c/d"})
        EXPECT_EQ(ItemModeOf(Native(folder)), 0755u) << folder;
    chmod(Native("a").c_str(), 0700);
    EXPECT_FALSE(mfs::CreateFolder(Path("a")));
    EXPECT_EQ(ItemModeOf(Native("a")), 0700u);
    EXPECT_TRUE(mfs::CreateFile(Path("x/y/file")));
    EXPECT_EQ(ItemModeOf(Native("x/y")), 0755u);

    EXPECT_FALSE(mfs::CreateFolder(GPathName("/")));
    EXPECT_EQ(ThrownCode([&] { mfs::CreateFile(Path("a")); }), kErrDuplicateName);
    EXPECT_EQ(ThrownCode([&] { mfs::CreateFolder(Path("new")); }), kErrDuplicateName);

    // A link to a file counts as an existing file; its target's mode is not touched.
    WriteFile(Native("target"), "");
    chmod(Native("target").c_str(), 0777);
    ASSERT_EQ(symlink("target", Native("link").c_str()), 0);
    EXPECT_FALSE(mfs::CreateFile(Path("link")));
    EXPECT_EQ(ItemModeOf(Native("target")), 0777u);
}

TEST_F(PMacFileSystemItemsTest, NamesStayByteIdentical)
{
    // A ":" (a "/" for the File Manager), a decomposed e-acute, a four-byte character, "::".
    for (const std::string name : {"a:b", "cafe\xCC\x81", "note \xF0\x9F\x93\x9D", "::"}) {
        EXPECT_TRUE(mfs::CreateFile(Path(name))) << name;
        EXPECT_TRUE(Exists(Native(name))) << name;
        EXPECT_TRUE(mfs::CreateFolder(Path(name + " folder"))) << name;
        EXPECT_TRUE(Exists(Native(name + " folder"))) << name;
    }
    WriteFile(Native("old"), "content");
    GPathName path = Path("old");
    mfs::Rename(path, files_test::Utf8("12:30 caf\x65\xCC\x81"), nullptr, false);
    EXPECT_EQ(ReadFile(Native("12:30 caf\x65\xCC\x81")), "content");
    EXPECT_EQ(files_test::Utf8Of(path.GetText()), Native("12:30 caf\x65\xCC\x81"));
}

TEST_F(PMacFileSystemItemsTest, RenameNeverReplaces)
{
    WriteFile(Native("a"), "A");
    WriteFile(Native("b"), "B");
    ASSERT_EQ(mkdir(Native("folder").c_str(), 0755), 0);
    GPathName path = Path("a");
    EXPECT_EQ(ThrownCode([&] { mfs::Rename(path, GString("b"), nullptr, false); }), kErrDuplicateName);
    EXPECT_EQ(ReadFile(Native("a")), "A");
    EXPECT_EQ(ReadFile(Native("b")), "B");
    EXPECT_EQ(ThrownCode([&] { mfs::Rename(path, GString("folder"), nullptr, false); }), kErrDuplicateName);
    for (const char* bad : {"x/y", ".", "..", "", "../a2"})
        EXPECT_EQ(ThrownCode([&] { mfs::Rename(path, GString(bad), nullptr, false); }), kErrBadName) << bad;
    GPathName folder = Path("folder");
    EXPECT_EQ(ThrownCode([&] { mfs::Rename(folder, GString("f2"), nullptr, false); }), kErrNotFound);
    GPathName missing = Path("missing");
    EXPECT_EQ(ThrownCode([&] { mfs::Rename(missing, GString("m2"), nullptr, false); }), kErrNotFound);

    GFileType type(GFileTypeCodeBuffer(0x41424344), GFileTypeCodeBuffer(0x45464748), GString("dat"));
    mfs::Rename(path, GString("c.txt"), &type, true);
    EXPECT_EQ(files_test::Utf8Of(path.GetText()), Native("c.dat"));
    EXPECT_EQ(ReadFile(Native("c.dat")), "A");
    EXPECT_FALSE(Exists(Native("a")));
    EXPECT_EQ(mfs::GetFileType(path)->GetCreatorCode(), 0x41424344u);

    mfs::SetLocked(path, true);
    EXPECT_EQ(ThrownCode([&] { mfs::Rename(path, GString("d"), nullptr, false); }), kErrFileLocked);
}

TEST_F(PMacFileSystemItemsTest, DeletesFilesAndEmptyFolders)
{
    WriteFile(Native("file"), "x");
    ASSERT_EQ(mkdir(Native("folder").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Native("full").c_str(), 0755), 0);
    WriteFile(Native("full/inside"), "x");
    ASSERT_EQ(symlink("file", Native("link").c_str()), 0);
    ASSERT_EQ(symlink("folder", Native("folderLink").c_str()), 0);

    EXPECT_EQ(ThrownCode([&] { mfs::DeleteFile(Path("folder")); }), kErrIsADirectory);
    EXPECT_FALSE(mfs::DeleteFile(Path("missing")));
    EXPECT_TRUE(mfs::DeleteFile(Path("link")));  // the link, not its target
    EXPECT_TRUE(Exists(Native("file")));
    mfs::SetLocked(Path("file"), true);
    EXPECT_TRUE(mfs::DeleteFile(Path("file")));
    EXPECT_FALSE(Exists(Native("file")));

    EXPECT_EQ(ThrownCode([&] { mfs::DeleteEmptyFolder(Path("full/inside")); }), kErrNotAFolder);
    EXPECT_FALSE(mfs::DeleteEmptyFolder(Path("missing")));
    mfs::SetLocked(Path("full"), true);
    EXPECT_EQ(ThrownCode([&] { mfs::DeleteEmptyFolder(Path("full")); }), kErrDirectoryNotEmpty);
    EXPECT_EQ(mfs::GetWriteState(Path("full")), mfs::kWriteStateItemLocked);  // locked again
    EXPECT_TRUE(mfs::DeleteEmptyFolder(Path("folderLink")));                  // the alias only
    EXPECT_TRUE(Exists(Native("folder")));
    EXPECT_TRUE(mfs::DeleteEmptyFolder(Path("folder")));
    EXPECT_FALSE(Exists(Native("folder")));

    // A file this process has open is busy for the File Manager; its name is unlinked.
    WriteFile(Native("busy"), "x");
    FSIORefNum fork = 0;
    ASSERT_EQ(FSOpenFork(Path("busy").GetFileRef(), 0, nullptr, fsRdPerm, &fork), 0);
    EXPECT_TRUE(mfs::DeleteFile(Path("busy")));
    EXPECT_FALSE(Exists(Native("busy")));
    EXPECT_EQ(FSCloseFork(fork), 0);
}

TEST_F(PMacFileSystemItemsTest, ErrorsOfThePlatformReachTheCaller)
{
    chmod(folder_.Path().c_str(), 0755);
    ASSERT_EQ(mkdir(Native("closed").c_str(), 0755), 0);
    WriteFile(Native("closed/file"), "x");
    // Permission denied, as a user who may not write the folder (root can become one).
    if (geteuid() == 0) {
        EXPECT_EQ(RunAsNobody([&] { return ThrownCode([&] { mfs::CreateFile(Path("closed/new")); }); }),
                  kErrNoAccess & 0xFF);
        EXPECT_EQ(RunAsNobody([&] { return ThrownCode([&] { mfs::DeleteFile(Path("closed/file")); }); }),
                  kErrNoAccess & 0xFF);
        EXPECT_TRUE(Exists(Native("closed/file")));
    }
    // The exception names the path it failed on.
    try {
        mfs::GetWriteState(Path("closed/missing"));
        ADD_FAILURE();
    } catch (const GException& exception) {
        EXPECT_EQ(files_test::Utf8Of(exception.GetFullText()),
                  Native("closed/missing") + ": File or directory not found or incomplete path name");
    }
}

TEST_F(PMacFileSystemItemsTest, LockedFlagLivesInTheMetadataRecord)
{
    WriteFile(Native("file"), "x");
    mfs::SetLockedFlag(Path("file"), true);
    const std::string record = Attribute(Native("file"), "user.org.netatalk.Metadata");
    ASSERT_EQ(record.size(), 402u);
    EXPECT_EQ(uint8_t(record[370 + 2]), 0x01);  // AFP attributes: write, rename, delete inhibit
    EXPECT_EQ(uint8_t(record[370 + 3]), 0xA0);
    mfs::SetLockedFlag(Path("file"), false);
    EXPECT_EQ(mfs::GetWriteState(Path("file")), mfs::kWriteStateWritable);

    // A link carries no metadata: locking it changes nothing.
    ASSERT_EQ(symlink("file", Native("link").c_str()), 0);
    mfs::SetLockedFlag(Path("link"), true);
    EXPECT_EQ(mfs::GetWriteState(Path("link")), mfs::kWriteStateWritable);
    EXPECT_EQ(mfs::GetWriteState(Path("file")), mfs::kWriteStateWritable);
}

TEST_F(PMacFileSystemItemsTest, DatesRoundTripInWholeSeconds)
{
    WriteFile(Native("file"), "x");
    const GDateTime created = UtcDate(14, 3, 1999, 10, 20, 30);
    const GDateTime modified = UtcDate(2, 1, 2021, 23, 59, 58);
    mfs::SetCreationDate(Path("file"), created);
    mfs::SetModificationDate(Path("file"), modified);
    GDateTime read;
    mfs::GetCreationDate(Path("file"), read);
    EXPECT_EQ(read, created);
    mfs::GetModificationDate(Path("file"), read);
    EXPECT_EQ(read, modified);
    struct stat status;
    ASSERT_EQ(stat(Native("file").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, 1609631998);

    // Through a link, the target's dates.
    ASSERT_EQ(symlink("file", Native("link").c_str()), 0);
    mfs::GetModificationDate(Path("link"), read);
    EXPECT_EQ(read, modified);
    EXPECT_EQ(ThrownCode([&] { mfs::GetCreationDate(Path("missing"), read); }), kErrNotFound);
    EXPECT_EQ(ThrownCode([&] { mfs::SetCreationDate(Path("file"), UtcDate(1, 1, 1900, 0, 0, 0)); }),
              kErrInvalidParameter);
}

TEST_F(PMacFileSystemItemsTest, PermissionsNeverFollowLinks)
{
    WriteFile(Native("source"), "");
    chmod(Native("source").c_str(), 0640);
    WriteFile(Native("target"), "");
    chmod(Native("target").c_str(), 0600);
    ASSERT_EQ(symlink("target", Native("link").c_str()), 0);

    mfs::CopyPermissions(Path("source"), Path("link"));
    EXPECT_EQ(ItemModeOf(Native("target")), 0600u);
    mfs::SetAccess(Path("link"), mfs::kAccessOther, true, true, true);
    EXPECT_EQ(ItemModeOf(Native("target")), 0600u);
    mfs::SetMode(Path("link"), 0777);
    EXPECT_EQ(ItemModeOf(Native("target")), 0600u);

    mfs::CopyPermissions(Path("source"), Path("target"));
    EXPECT_EQ(ItemModeOf(Native("target")), 0640u);
    mfs::SetAccess(Path("target"), mfs::kAccessGroup | mfs::kAccessOther, true, false, true);
    EXPECT_EQ(ItemModeOf(Native("target")), 0655u);
    mfs::SetAccessBits(Path("target"), mfs::kAccessCaller, true, true, true);  // root owns it
    EXPECT_EQ(ItemModeOf(Native("target")), 0755u);
    chmod(Native("target").c_str(), 04700);
    mfs::SetMode(Path("target"), 0640);
    EXPECT_EQ(ItemModeOf(Native("target")), 04640u);  // bits above the nine kept
}

}  // namespace
