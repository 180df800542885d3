#include "compat/macos/FileRefCompat.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compat/macos/FileVolumesCompat.h"
#include "FilesTestSupport.h"

namespace {

namespace fs = std::filesystem;
using files_test::InjectedVolumes;
using files_test::TempFolder;

OSErr MakeRef(const std::string& path, FSRef& ref)
{
    return FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &ref, nullptr);
}

std::u16string NameOf(const HFSUniStr255& name)
{
    return std::u16string(reinterpret_cast<const char16_t*>(name.unicode), name.length);
}

TEST(FileErrorsCompatTest, MapsErrnoToResultCodes)
{
    const struct {
        int error;
        OSErr code;
    } cases[] = {
        {0, 0},         {ENOENT, -43},    {EEXIST, -48}, {ENOTEMPTY, -47}, {EACCES, -5000},
        {EXDEV, -1303}, {ENOTDIR, -1407}, {ENOSPC, -34}, {EROFS, -46},     {EHOSTUNREACH, -36},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FSCompatErrorFromErrno(c.error), c.code) << c.error;
}

TEST(FileVolumesCompatTest, ReadsTheVolumeTableFromMountInfo)
{
    const std::string mountInfo = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                  "30 22 8:2 / /Volumes/Data rw - ext4 /dev/sdb1 rw\n"
                                  "31 22 8:3 / /Volumes/My\\040Disk rw - hfsplus /dev/sdc1 rw\n"
                                  "32 22 8:4 / /Volumes/a:b rw - vfat /dev/sdd1 rw\n"
                                  "33 22 8:5 / /Volumes/Data/inner rw - ext4 /dev/sde1 rw\n"
                                  "34 22 0:5 / /mnt rw - tmpfs tmpfs rw\n"
                                  "not a mount line\n"
                                  "35 22 8:6 / /Volumes/Data rw - ext4 /dev/sdf1 rw\n";
    const std::vector<FSCompatVolume> volumes = FSCompatParseMountInfo(mountInfo);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"sda1", "/"}, {"Data", "/Volumes/Data"}, {"My Disk", "/Volumes/My Disk"}, {"a/b", "/Volumes/a:b"}};
    ASSERT_EQ(volumes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(volumes[i].name, expected[i].first);
        EXPECT_EQ(volumes[i].mountPoint, expected[i].second);
    }
    const std::vector<FSCompatVolume> rootOnly = FSCompatParseMountInfo("");
    ASSERT_EQ(rootOnly.size(), 1u);
    EXPECT_EQ(rootOnly[0].mountPoint, "/");
}

std::u16string BootVolumeName()
{
    HFSUniStr255 name;
    if (FSGetVolumeInfo(kFSInvalidVolumeRefNum, 1, nullptr, kFSVolInfoNone, nullptr, &name, nullptr) != 0)
        return u"";
    return NameOf(name);
}

// The machine's table is kept between calls: a mount over the root, made in a child with mount
// and user namespaces of its own (nothing reaches the machine), must show at the next call.
TEST(FileVolumesCompatTest, ReadsTheMachineTableAgainWhenTheMountsChange)
{
    enum { kPassed = 0, kFailed = 1, kNoNamespaces = 2 };
    ASSERT_FALSE(BootVolumeName().empty());  // the parent's table exists before the fork
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool isolated = unshare(CLONE_NEWNS) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0;
        if (!isolated || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(kNoNamespaces);
        if (BootVolumeName() == u"brivel-test-root")
            _exit(kFailed);
        if (mount("brivel-test-root", "/", "tmpfs", 0, nullptr) != 0)
            _exit(kNoNamespaces);
        _exit(BootVolumeName() == u"brivel-test-root" ? kPassed : kFailed);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoNamespaces)
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), kPassed);
    EXPECT_NE(BootVolumeName(), u"brivel-test-root");
}

TEST(FileVolumesCompatTest, ListsInjectedVolumesByIndex)
{
    TempFolder temp;
    InjectedVolumes volumes({{"Data", temp.Path()}});
    HFSUniStr255 name;
    FSRef root;
    FSVolumeRefNum number = 0;
    ASSERT_EQ(FSGetVolumeInfo(kFSInvalidVolumeRefNum, 2, &number, kFSVolInfoNone, nullptr, &name, &root), 0);
    EXPECT_EQ(NameOf(name), u"Data");
    EXPECT_EQ(*FSCompatPathOfRef(&root), temp.Path());
    ASSERT_EQ(FSGetVolumeInfo(number, 0, nullptr, kFSVolInfoNone, nullptr, &name, nullptr), 0);
    EXPECT_EQ(NameOf(name), u"Data");
    EXPECT_EQ(FSGetVolumeInfo(kFSInvalidVolumeRefNum, 3, nullptr, kFSVolInfoNone, nullptr, &name, nullptr), nsvErr);

    FSRef file;
    std::ofstream(temp / "f") << "x";
    ASSERT_EQ(MakeRef(temp / "f", file), 0);
    FSCatalogInfo info;
    ASSERT_EQ(FSGetCatalogInfo(&file, kFSCatInfoVolume | kFSCatInfoParentDirID, &info, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(info.volume, number);
    EXPECT_EQ(info.parentDirID, 2u);  // the volume's root folder
}

class FileRefCompatTest : public ::testing::Test {
protected:
    TempFolder temp_;
};

// A reference names an item by device and inode, whatever path reached it.
TEST_F(FileRefCompatTest, ComparesItemsNotPaths)
{
    std::ofstream(temp_ / "file") << "x";
    std::ofstream(temp_ / "other") << "x";
    fs::create_hard_link(temp_ / "file", temp_ / "hard");
    fs::create_symlink("file", temp_ / "soft");
    FSRef file, hard, other, soft;
    ASSERT_EQ(MakeRef(temp_ / "file", file), 0);
    ASSERT_EQ(MakeRef(temp_ / "hard", hard), 0);
    ASSERT_EQ(MakeRef(temp_ / "other", other), 0);
    ASSERT_EQ(MakeRef(temp_ / "soft", soft), 0);
    EXPECT_EQ(FSCompareFSRefs(&file, &hard), 0);
    EXPECT_NE(FSCompareFSRefs(&file, &other), 0);
    EXPECT_NE(FSCompareFSRefs(&file, &soft), 0);
    Boolean isFolder = true;
    Boolean wasAliased = false;
    ASSERT_EQ(FSResolveAliasFile(&soft, true, &isFolder, &wasAliased), 0);
    EXPECT_EQ(FSCompareFSRefs(&file, &soft), 0);
    EXPECT_FALSE(isFolder);
    EXPECT_TRUE(wasAliased);
}

TEST_F(FileRefCompatTest, ReadsCatalogueInformation)
{
    fs::create_directory(temp_ / "folder");
    std::ofstream(temp_ / "folder/a:b") << "12345";
    FSRef file, folder, parent;
    ASSERT_EQ(MakeRef(temp_ / "folder/a:b", file), 0);
    ASSERT_EQ(MakeRef(temp_ / "folder", folder), 0);

    FSCatalogInfo info;
    HFSUniStr255 name;
    ASSERT_EQ(FSGetCatalogInfo(&file, kFSCatInfoNodeFlags | kFSCatInfoDataSizes | kFSCatInfoPermissions, &info, &name,
                               nullptr, &parent),
              0);
    EXPECT_EQ(info.nodeFlags & kFSNodeIsDirectoryMask, 0);
    EXPECT_EQ(info.dataLogicalSize, 5u);
    EXPECT_EQ(info.permissions.userID, getuid());
    EXPECT_EQ(NameOf(name), u"a/b");  // ":" on disk shows as "/"
    EXPECT_EQ(FSCompareFSRefs(&parent, &folder), 0);

    ASSERT_EQ(FSGetCatalogInfo(&folder, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr), 0);
    EXPECT_NE(info.nodeFlags & kFSNodeIsDirectoryMask, 0);
    FSRef found;
    ASSERT_EQ(FSMakeFSRefUnicode(&folder, name.length, name.unicode, kTextEncodingUnknown, &found), 0);
    EXPECT_EQ(FSCompareFSRefs(&found, &file), 0);

    // The item is no longer at its path, though the path is taken again (the old item lives on
    // elsewhere, so that the new one cannot reuse its inode).
    fs::rename(temp_ / "folder/a:b", temp_ / "moved");
    std::ofstream(temp_ / "folder/a:b") << "new";
    EXPECT_EQ(FSGetCatalogInfo(&file, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr), fnfErr);
}

TEST_F(FileRefCompatTest, TheRootIsTheBootVolume)
{
    InjectedVolumes volumes;
    FSRef root, parent;
    ASSERT_EQ(MakeRef("/", root), 0);
    FSCatalogInfo info;
    HFSUniStr255 name;
    ASSERT_EQ(FSGetCatalogInfo(&root, kFSCatInfoParentDirID | kFSCatInfoNodeID, &info, &name, nullptr, &parent), 0);
    EXPECT_EQ(info.parentDirID, 1u);
    EXPECT_EQ(info.nodeID, 2u);
    EXPECT_EQ(NameOf(name), u"HD");
    EXPECT_EQ(FSCompatPathOfRef(&parent), nullptr);
}

// Names that cannot be converted without change are refused, never altered.
TEST_F(FileRefCompatTest, RefusesNamesThatDoNotConvert)
{
    fs::create_directory(temp_ / "folder");
    FSRef folder, found;
    ASSERT_EQ(MakeRef(temp_ / "folder", folder), 0);
    const UniChar loneSurrogate[] = {u'a', 0xD800};
    const UniChar colon[] = {u'a', u':'};
    const UniChar zero[] = {u'a', 0};
    EXPECT_EQ(FSMakeFSRefUnicode(&folder, 2, loneSurrogate, kTextEncodingUnknown, &found), bdNamErr);
    EXPECT_EQ(FSMakeFSRefUnicode(&folder, 2, colon, kTextEncodingUnknown, &found), bdNamErr);
    EXPECT_EQ(FSMakeFSRefUnicode(&folder, 2, zero, kTextEncodingUnknown, &found), bdNamErr);

    std::ofstream(temp_ / "folder/bad\xFF") << "x";
    EXPECT_EQ(MakeRef(temp_ / "folder/bad\xFF", found), bdNamErr);
    ASSERT_EQ(FSCompatMakeRef(temp_ / "folder/bad\xFF", &found), 0);
    HFSUniStr255 name;
    EXPECT_EQ(FSGetCatalogInfo(&found, kFSCatInfoNone, nullptr, &name, nullptr, nullptr), bdNamErr);
}

}  // namespace
