#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <cstring>
#include <random>
#include <set>

#include "compat/macos/FileForksCompat.h"
#include "compat/macos/FileItemsCompat.h"
#include "base/messages/GDateTime.h"
#include "base/files/GFileType.h"
#include "base/files/PMacFileSystem.h"
#include "PMacFileSystemTestSupport.h"

namespace {

using namespace mac_files_test;
namespace mfs = PMacFileSystem;

const char kResourceFork[] = "user.org.netatalk.ResourceFork";
const char kMetadata[] = "user.org.netatalk.Metadata";

std::string RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = char(generator());
    return bytes;
}

std::set<std::string> NamesIn(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.insert(entry->d_name);
        }
        closedir(dir);
    }
    return names;
}

FSCatalogInfo CatalogOf(const GPathName& path, FSCatalogInfoBitmap which)
{
    FSCatalogInfo info{};
    EXPECT_EQ(FSGetCatalogInfo(path.GetFileRef(), which, &info, nullptr, nullptr, nullptr), 0);
    return info;
}

void SetFinderInfo(const GPathName& path, uint32_t type, uint32_t creator, uint16_t flags)
{
    FSCatalogInfo info{};
    std::memcpy(info.finderInfo, &type, 4);
    std::memcpy(info.finderInfo + 4, &creator, 4);
    std::memcpy(info.finderInfo + 8, &flags, 2);
    ASSERT_EQ(FSSetCatalogInfo(path.GetFileRef(), kFSCatInfoFinderInfo, &info), 0);
}

uint16_t FinderFlagsOf(const GPathName& path)
{
    uint16_t flags = 0;
    std::memcpy(&flags, CatalogOf(path, kFSCatInfoFinderInfo).finderInfo + 8, 2);
    return flags;
}

// Sets or clears the immutable attribute; false where the file system has none.
bool SetImmutable(const std::string& path, bool on)
{
    const int descriptor = open(path.c_str(), O_RDONLY);
    if (descriptor < 0)
        return false;
    int flags = 0;
    bool done = ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    close(descriptor);
    return done;
}

class PMacFileSystemCopyTest : public MacFileLayerTest {};

TEST_F(PMacFileSystemCopyTest, CopiesEveryByteOfEveryFork)
{
    // Sizes around the 128 KiB block: empty, one byte, a block less one, one and two blocks exactly.
    const size_t sizes[] = {0, 1, 131071, 131072, 262144, 300001, 16u << 20};
    for (size_t size : sizes) {
        const std::string name = "data" + std::to_string(size);
        const std::string content = RandomBytes(size, unsigned(size));
        WriteFile(Native(name), content);
        mfs::CopyFile(Path(name), Path("copy/" + name), false, false);
        EXPECT_EQ(ReadFile(Native("copy/" + name)) == content, true) << size;
        EXPECT_EQ(Attribute(Native("copy/" + name), kResourceFork), "") << size;
    }

    WriteFile(Native("forked"), "data fork");
    const std::string resource = RandomBytes(2000, 7);
    SetAttribute(Native("forked"), kResourceFork, resource);
    SetAttribute(Native("forked"), "user.xdg.origin.url", "https://example.invalid/x");
    SetAttribute(Native("forked"), "user.empty", "");
    mfs::CopyFile(Path("forked"), Path("forked copy"), false, false);
    EXPECT_EQ(ReadFile(Native("forked copy")), "data fork");
    EXPECT_EQ(Attribute(Native("forked copy"), kResourceFork), resource);
    EXPECT_EQ(Attribute(Native("forked copy"), "user.xdg.origin.url"), "https://example.invalid/x");
    EXPECT_EQ(lgetxattr(Native("forked copy").c_str(), "user.empty", nullptr, 0), 0);
    EXPECT_EQ(NamesIn(folder_.Path()).count("forked copy"), 1u);
}

// The copy has the mode of a new file, without any access for others that the source denies.
TEST_F(PMacFileSystemCopyTest, CopyFileCarriesCodesAndFlagsButNotDatesOrMode)
{
    WriteFile(Native("source"), "abc");
    chmod(Native("source").c_str(), 0600);
    // Type 'Wxyz', creator 'Abcd' (codes no built-in file type claims, so the copy keeps them);
    // label colour, custom icon, invisible and alias flags set.
    SetFinderInfo(Path("source"), 0x5778797A, 0x41626364, 0x040E | 0x4000 | 0x8000);
    mfs::SetLocked(Path("source"), true);
    const GDateTime old = UtcDate(1, 6, 2005, 12, 0, 0);
    mfs::SetModificationDate(Path("source"), old);

    mfs::CopyFile(Path("source"), Path("copy"), false, false);
    const FSCatalogInfo info = CatalogOf(Path("copy"), kFSCatInfoFinderInfo | kFSCatInfoNodeFlags);
    uint32_t codes[2];
    std::memcpy(codes, info.finderInfo, 8);
    EXPECT_EQ(codes[0], 0x5778797Au);
    EXPECT_EQ(codes[1], 0x41626364u);
    EXPECT_EQ(FinderFlagsOf(Path("copy")), 0x040E);
    EXPECT_EQ(info.nodeFlags & kFSNodeLockedMask, 0);
    EXPECT_EQ(ItemModeOf(Native("copy")), 0600u);
    WriteFile(Native("tool"), "#!");
    chmod(Native("tool").c_str(), 0750);
    mfs::CopyFile(Path("tool"), Path("tool copy"), false, false);
    EXPECT_EQ(ItemModeOf(Native("tool copy")), 0640u);
    GDateTime modified;
    mfs::GetModificationDate(Path("copy"), modified);
    EXPECT_NE(modified, old);

    // Without codes of its own, a file gets those of its extension's record.
    WriteFile(Native("plain.qqzz"), "");
    mfs::CopyFile(Path("plain.qqzz"), Path("plain copy.qqzz"), false, false);
    GFileType* record = GFileType::GetByExtension(GString("qqzz"));
    std::memcpy(codes, CatalogOf(Path("plain copy.qqzz"), kFSCatInfoFinderInfo).finderInfo, 8);
    EXPECT_EQ(codes[0], record->GetTypeCode());
    EXPECT_EQ(codes[1], record->GetCreatorCode());
}

TEST_F(PMacFileSystemCopyTest, ReplacesOnlyWhenAskedAndOnlyWhenComplete)
{
    WriteFile(Native("source"), "new content");
    WriteFile(Native("destination"), "old content");
    EXPECT_EQ(ThrownCode([&] { mfs::CopyFile(Path("source"), Path("destination"), false, false); }), kErrDuplicateName);
    EXPECT_EQ(ReadFile(Native("destination")), "old content");
    EXPECT_EQ(ReadFile(Native("source")), "new content");

    mfs::CopyFile(Path("source"), Path("destination"), true, false);
    EXPECT_EQ(ReadFile(Native("destination")), "new content");
    EXPECT_EQ(NamesIn(folder_.Path()), (std::set<std::string>{"destination", "source"}));

    // Copying a file onto itself keeps it.
    mfs::CopyFile(Path("source"), Path("source"), true, false);
    EXPECT_EQ(ReadFile(Native("source")), "new content");

    // A copy that fails leaves the old destination as it was and no temporary item behind.
    ASSERT_EQ(symlink("gone", Native("dangling").c_str()), 0);
    EXPECT_EQ(ThrownCode([&] { mfs::CopyFile(Path("dangling"), Path("destination"), true, true); }), kErrNotFound);
    EXPECT_EQ(ReadFile(Native("destination")), "new content");
    if (SetImmutable(Native("destination"), true)) {
        WriteFile(Native("other"), "other");
        EXPECT_EQ(ThrownCode([&] { mfs::CopyFile(Path("other"), Path("destination"), true, false); }), kErrNoAccess);
        SetImmutable(Native("destination"), false);
        EXPECT_EQ(ReadFile(Native("destination")), "new content");
    }
    EXPECT_EQ(NamesIn(folder_.Path()), (std::set<std::string>{"dangling", "destination", "other", "source"}));

    // Where a folder stands, nothing is replaced.
    ASSERT_EQ(mkdir(Native("folder").c_str(), 0755), 0);
    EXPECT_EQ(ThrownCode([&] { mfs::CopyFile(Path("source"), Path("folder"), true, false); }), kErrDuplicateName);
}

TEST_F(PMacFileSystemCopyTest, LinksAreRecreatedOrFollowed)
{
    WriteFile(Native("file"), "target bytes");
    ASSERT_EQ(mkdir(Native("folder").c_str(), 0755), 0);
    ASSERT_EQ(symlink("file", Native("toFile").c_str()), 0);
    ASSERT_EQ(symlink(Native("folder").c_str(), Native("toFolder").c_str()), 0);
    ASSERT_EQ(symlink("nowhere/../gone", Native("dangling").c_str()), 0);
    ASSERT_EQ(mkdir(Native("out").c_str(), 0755), 0);

    for (const char* link : {"toFile", "toFolder", "dangling"}) {
        mfs::CopyFile(Path(link), Path(std::string("out/") + link), false, false);
        EXPECT_EQ(LinkText(Native(std::string("out/") + link)), LinkText(Native(link))) << link;
    }
    EXPECT_EQ(ThrownCode([&] { mfs::CopyFile(Path("toFile"), Path("out/toFile"), false, false); }), kErrDuplicateName);
    mfs::CopyFile(Path("dangling"), Path("out/toFile"), true, false);  // a link replaces a link
    EXPECT_EQ(LinkText(Native("out/toFile")), "nowhere/../gone");

    mfs::CopyFile(Path("toFile"), Path("out/resolved"), false, true);
    EXPECT_EQ(ReadFile(Native("out/resolved")), "target bytes");
    EXPECT_EQ(LinkText(Native("out/resolved")), "");

    // With aliases resolved, a link at the destination is written through.
    WriteFile(Native("out/real"), "old");
    ASSERT_EQ(symlink("real", Native("out/via").c_str()), 0);
    mfs::CopyFile(Path("file"), Path("out/via"), true, true);
    EXPECT_EQ(ReadFile(Native("out/real")), "target bytes");
    EXPECT_EQ(LinkText(Native("out/via")), "real");

    EXPECT_EQ(ThrownCode([&] { mfs::CreateSymbolicLink(Path("out/real"), Path("file")); }), kErrDuplicateName);
    mfs::CreateSymbolicLink(Path("out/made"), GPathName(files_test::Utf8("../file")));
    EXPECT_EQ(LinkText(Native("out/made")), "../file");
}

TEST_F(PMacFileSystemCopyTest, CopyToFolderKeepsDatesModeAndName)
{
    WriteFile(Native("report.txt"), "report");
    chmod(Native("report.txt").c_str(), 0640);
    const GDateTime created = UtcDate(3, 4, 2001, 5, 6, 7);
    const GDateTime modified = UtcDate(8, 9, 2010, 11, 12, 13);
    mfs::SetCreationDate(Path("report.txt"), created);
    mfs::SetModificationDate(Path("report.txt"), modified);
    SetFinderInfo(Path("report.txt"), 0x54455854, 0x74747874, 0x000C | 0x4000);
    SetAttribute(Native("report.txt"), kResourceFork, "rsrc");

    GPathName destination;
    mfs::CopyFileToFolder(Path("report.txt"), Path("jobs/2024"), destination, false, true);
    EXPECT_EQ(files_test::Utf8Of(destination.GetText()), Native("jobs/2024/report.txt"));
    EXPECT_EQ(ReadFile(Native("jobs/2024/report.txt")), "report");
    EXPECT_EQ(ItemModeOf(Native("jobs/2024/report.txt")), 0640u);
    EXPECT_EQ(Attribute(Native("jobs/2024/report.txt"), kResourceFork), "rsrc");
    EXPECT_EQ(FinderFlagsOf(destination), 0x000C);
    GDateTime date;
    mfs::GetCreationDate(destination, date);
    EXPECT_EQ(date, created);
    mfs::GetModificationDate(destination, date);
    EXPECT_EQ(date, modified);

    EXPECT_EQ(
        ThrownCode([&] { mfs::CopyFileToFolder(Path("report.txt"), Path("jobs/2024"), destination, false, true); }),
        kErrDuplicateName);
    WriteFile(Native("report.txt"), "report 2");
    mfs::CopyFileToFolder(Path("report.txt"), Path("jobs/2024"), destination, true, true);
    EXPECT_EQ(ReadFile(Native("jobs/2024/report.txt")), "report 2");
    EXPECT_EQ(NamesIn(Native("jobs/2024")), std::set<std::string>{"report.txt"});

    // A link is followed, and its copy bears the link's name; one whose target is gone fails.
    ASSERT_EQ(symlink("report.txt", Native("alias").c_str()), 0);
    ASSERT_EQ(symlink(Native("jobs").c_str(), Native("jobsLink").c_str()), 0);
    mfs::CopyFileToFolder(Path("alias"), Path("jobsLink"), destination, false, true);
    EXPECT_EQ(files_test::Utf8Of(destination.GetText()), Native("jobs/alias"));
    EXPECT_EQ(ReadFile(Native("jobs/alias")), "report 2");
    ASSERT_EQ(symlink("gone", Native("dangling").c_str()), 0);
    EXPECT_EQ(ThrownCode([&] { mfs::CopyFileToFolder(Path("dangling"), Path("jobs"), destination, false, true); }),
              kErrNotFound);
    EXPECT_FALSE(Exists(Native("jobs/dangling")));
}

TEST_F(PMacFileSystemCopyTest, AFailedCopyLeavesNoTemporaryAndNoOpenFork)
{
    // The source goes missing after its look-up: the copy made so far is removed, its fork closed.
    ASSERT_EQ(mkdir(Native("out").c_str(), 0755), 0);
    EXPECT_NE(ThrownCode([&] { mfs::CopyFile(Path("missing"), Path("out/copy"), false, false); }), 0);
    EXPECT_TRUE(NamesIn(Native("out")).empty());
    int16_t iterator = 0;
    EXPECT_EQ(FSGetForkCBInfo(0, 0, &iterator, nullptr, nullptr, nullptr, nullptr), errFSNoMoreItems);
}

TEST_F(PMacFileSystemCopyTest, ForkDataIsCopiedByReadingAndWritingToo)
{
    // A resource fork travels through the block loop, not the kernel's copy.
    WriteFile(Native("source"), "");
    WriteFile(Native("destination"), "");
    const std::string resource = RandomBytes(4000, 3);
    SetAttribute(Native("source"), kResourceFork, resource);
    HFSUniStr255 name;
    FSGetResourceForkName(&name);
    FSIORefNum from = 0;
    FSIORefNum to = 0;
    ASSERT_EQ(FSOpenFork(Path("source").GetFileRef(), name.length, name.unicode, fsRdPerm, &from), 0);
    ASSERT_EQ(FSOpenFork(Path("destination").GetFileRef(), name.length, name.unicode, fsWrPerm, &to), 0);
    EXPECT_EQ(mfs::CopyForkData(from, to), 0);
    EXPECT_EQ(FSCloseFork(to), 0);
    EXPECT_EQ(FSCloseFork(from), 0);
    EXPECT_EQ(Attribute(Native("destination"), kResourceFork), resource);

    // A resource fork the file system cannot keep fails with the fork error; the copy is not left.
    WriteFile(Native("big"), "");
    const std::string tooBig = RandomBytes(70000, 5);
    ASSERT_EQ(FSOpenFork(Path("big").GetFileRef(), name.length, name.unicode, fsWrPerm, &to), 0);
    ByteCount written = 0;
    EXPECT_EQ(FSWriteFork(to, fsFromStart, 0, tooBig.size(), tooBig.data(), &written), errFSFileTooBig);
    EXPECT_EQ(FSCloseFork(to), 0);
}

}  // namespace
