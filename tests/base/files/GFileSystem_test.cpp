#include "base/files/GFileSystem.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "compat/macos/FileMetadataCompat.h"
#include "FilesTestSupport.h"
#include "tests/support/ReadPause.h"
#include "base/messages/GDateTime.h"
#include "base/messages/GException.h"
#include "base/files/GFileType.h"
#include "base/files/GPathName.h"
#include "base/files/PMacFileSystem.h"

namespace {

using files_test::TempFolder;
using files_test::Utf8;
using files_test::Utf8Of;
namespace fs = std::filesystem;

using files_test::Path;

void Write(const std::string& path, const std::string& contents, mode_t mode = 0644)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << contents;
    chmod(path.c_str(), mode);
}

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void SetModificationTime(const std::string& path, time_t seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

struct stat LinkStatus(const std::string& path)
{
    struct stat status {};
    lstat(path.c_str(), &status);
    return status;
}

// Every item below the folder, relative to it; links are not followed.
std::set<std::string> Contents(const std::string& folder)
{
    std::set<std::string> items;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        items.insert(entry.path().lexically_relative(folder).string());
    return items;
}

// Every user attribute of an item, names and values.
// The user attributes of an item, its metadata record left out unless `withRecord`.
std::string UserAttributes(const std::string& path, bool withRecord = true)
{
    char names[4096];
    const ssize_t length = llistxattr(path.c_str(), names, sizeof names);
    std::set<std::string> sorted;
    for (ssize_t at = 0; at < length; at += ssize_t(std::strlen(names + at)) + 1)
        sorted.insert(names + at);
    std::string all;
    for (const std::string& name : sorted) {
        if (!withRecord && name == "user.org.netatalk.Metadata")
            continue;
        char value[70000];
        const ssize_t size = lgetxattr(path.c_str(), name.c_str(), value, sizeof value);
        all += name + "=" + std::string(value, size_t(std::max<ssize_t>(size, 0))) + ";";
    }
    return all;
}

bool HasRecord(const std::string& path)
{
    return lgetxattr(path.c_str(), "user.org.netatalk.Metadata", nullptr, 0) > 0;
}

// Whether the item has metadata of any kind (a record, forks) for its copy to carry.
bool CarriesMetadata(const std::string& path)
{
    return !UserAttributes(path).empty();
}

// Mode, modification second and user attributes of every item below the folder; with
// `recordsFrom`, the metadata record only of items whose counterpart there carries metadata.
std::map<std::string, std::string> Attributes(const std::string& folder, const std::string& recordsFrom = "")
{
    std::map<std::string, std::string> items;
    for (const std::string& item : Contents(folder)) {
        const struct stat status = LinkStatus(folder + "/" + item);
        const bool isLink = S_ISLNK(status.st_mode);
        items[item] =
            std::to_string(status.st_mode) + " " + std::to_string(isLink ? 0 : status.st_mtime) + " " +
            UserAttributes(folder + "/" + item, recordsFrom.empty() || CarriesMetadata(recordsFrom + "/" + item));
    }
    return items;
}

class GFileSystemTest : public files_test::FilesTest {};

// ---- Path checks ----

TEST_F(GFileSystemTest, RelativePathsAreRefusedOrAnsweredFalse)
{
    EXPECT_EQ(test_support::ThrownCode([] { GFileSystem::IsFile(Path("relative")); }), kErrInvalidPath);
    EXPECT_EQ(test_support::ThrownCode([] { GFileSystem::CopyFolderContents(Path(""), Path("/tmp"), false); }),
              kErrInvalidPath);
    EXPECT_FALSE(GFileSystem::FileExists(Path("relative")));
    EXPECT_FALSE(GFileSystem::TryDeleteFile(Path("")));
    EXPECT_FALSE(GFileSystem::TryDeleteFolder(Path("relative"), -1, 10));
}

// ---- Copying folder contents ----

class CopyFolderTest : public GFileSystemTest {
protected:
    static constexpr time_t kOldDate = 981173045;  // 3 February 2001

    void SetUp() override
    {
        Write(src_ / "a.txt", "alpha", 0640);
        Write(src_ / ".hidden", "hidden", 0600);
        Write(src_ / "sub/big.bin", std::string(300000, 'b'), 0755);
        Write(src_ / "sub/deeper/c.txt", "gamma", 0444);
        fs::create_directories(src_ / "empty");
        fs::create_symlink("a.txt", src_ / "tofile");
        fs::create_directory_symlink("sub", src_ / "tofolder");
        fs::create_symlink("nowhere", src_ / "dangling");
        fs::create_directory_symlink("..", src_ / "sub/cycle");
        Write(outside_ / "foreign.txt", "foreign");
        fs::create_directory_symlink(outside_.Path(), src_ / "sub/outside");
        const std::string fork = "resource bytes";
        setxattr((src_ / "a.txt").c_str(), "user.org.netatalk.ResourceFork", fork.data(), fork.size(), 0);
        for (const char* file : {"a.txt", ".hidden", "sub/big.bin", "sub/deeper/c.txt"})
            SetModificationTime(src_ / file, kOldDate);
    }

    void Copy(bool replace) { GFileSystem::CopyFolderContents(Path(src_.Path()), Path(dst_ / "copy"), replace); }

    TempFolder src_;
    TempFolder dst_;
    TempFolder outside_;
};

TEST_F(CopyFolderTest, CopiesFilesWithModesAndDatesAndLinksAsLinks)
{
    // Folders the walk makes get a new folder's mode, without what the source denies others.
    const mode_t mask = umask(022);
    chmod((src_ / "sub").c_str(), 0750);
    chmod((src_ / "empty").c_str(), 0705);
    chmod(src_.Path().c_str(), 0750);
    Copy(false);
    umask(mask);
    const std::string copy = dst_ / "copy";
    EXPECT_EQ(LinkStatus(copy + "/sub").st_mode & 07777, 0750u);
    EXPECT_EQ(LinkStatus(copy + "/empty").st_mode & 07777, 0705u);
    EXPECT_EQ(LinkStatus(copy).st_mode & 07777, 0750u);
    EXPECT_EQ(Contents(copy), Contents(src_.Path()));
    for (const char* file : {"a.txt", ".hidden", "sub/big.bin", "sub/deeper/c.txt"}) {
        const struct stat from = LinkStatus(src_ / file);
        const struct stat to = LinkStatus(copy + "/" + file);
        EXPECT_EQ(Read(copy + "/" + file), Read(src_ / file)) << file;
        EXPECT_EQ(to.st_mode, from.st_mode) << file;
        EXPECT_EQ(to.st_mtime, kOldDate) << file;
    }
    for (const char* link : {"tofile", "tofolder", "dangling", "sub/cycle", "sub/outside"}) {
        EXPECT_TRUE(fs::is_symlink(copy + "/" + link)) << link;
        EXPECT_EQ(fs::read_symlink(copy + "/" + link), fs::read_symlink(src_ / link)) << link;
    }
    char fork[64] = {};
    EXPECT_EQ(getxattr((copy + "/a.txt").c_str(), "user.org.netatalk.ResourceFork", fork, sizeof fork), 14);
    EXPECT_STREQ(fork, "resource bytes");
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(copy + "/empty")));
    EXPECT_EQ(Contents(outside_.Path()), std::set<std::string>{"foreign.txt"});
}

TEST_F(CopyFolderTest, KeepsOrReplacesWhatIsThere)
{
    Write(dst_ / "copy/a.txt", "kept");
    Write(dst_ / "copy/sub/big.bin", "kept too");
    fs::create_symlink("elsewhere", dst_ / "copy/tofile");

    Copy(false);
    EXPECT_EQ(Read(dst_ / "copy/a.txt"), "kept");
    EXPECT_EQ(Read(dst_ / "copy/sub/big.bin"), "kept too");
    EXPECT_EQ(fs::read_symlink(dst_ / "copy/tofile"), "elsewhere");
    EXPECT_EQ(Read(dst_ / "copy/sub/deeper/c.txt"), "gamma");

    Copy(true);
    EXPECT_EQ(Read(dst_ / "copy/a.txt"), "alpha");
    EXPECT_EQ(Read(dst_ / "copy/sub/big.bin"), std::string(300000, 'b'));
    EXPECT_EQ(fs::read_symlink(dst_ / "copy/tofile"), "a.txt");
    EXPECT_EQ(Contents(dst_ / "copy"), Contents(src_.Path()));  // no temporary item is left behind
}

TEST_F(CopyFolderTest, NeverCopiesTheDestinationIntoItself)
{
    GFileSystem::CopyFolderContents(Path(src_.Path()), Path(src_ / "backup"), false);
    EXPECT_TRUE(fs::exists(src_ / "backup/sub/deeper/c.txt"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(src_ / "backup/backup")));
}

TEST_F(CopyFolderTest, FailsWhenAFolderCannotBeListed)
{
    Write(src_ / "sub/deeper/bad\xff", "unnamed");
    EXPECT_EQ(test_support::ThrownCode([this] { Copy(false); }), kErrBadName);
}

TEST_F(CopyFolderTest, CopiesFolderDatesAfterTheirContentsAndFolderPermissions)
{
    Copy(false);
    chmod((src_ / "sub").c_str(), 0750);
    chmod((src_ / "sub/deeper").c_str(), 0700);
    SetModificationTime(src_ / "sub/deeper", kOldDate + 60);
    SetModificationTime(src_ / "sub", kOldDate + 120);
    GFileSystem::CopyFolderDates(Path(src_.Path()), Path(dst_ / "copy"));
    GFileSystem::CopyFolderPermissions(Path(src_.Path()), Path(dst_ / "copy"));
    EXPECT_EQ(LinkStatus(dst_ / "copy/sub").st_mtime, kOldDate + 120);
    EXPECT_EQ(LinkStatus(dst_ / "copy/sub/deeper").st_mtime, kOldDate + 60);
    EXPECT_EQ(LinkStatus(dst_ / "copy/sub").st_mode & 07777, 0750u);
    EXPECT_EQ(LinkStatus(dst_ / "copy/sub/deeper").st_mode & 07777, 0700u);
    EXPECT_EQ(Contents(outside_.Path()), std::set<std::string>{"foreign.txt"});
}

// Files with forks or Finder information and files without any take different roads through the
// folder copy; each copy must be what the one-file copy into a folder makes of it.
TEST_F(CopyFolderTest, EveryFileGetsWhatTheOneFileCopyGivesIt)
{
    FSCompatMetadata metadata;
    const uint32_t codes[2] = {0x41424344, 0x45464748};
    std::memcpy(metadata.finderInfo, codes, sizeof codes);
    const uint16_t flags = 0x440E;  // invisible, label colour and custom icon
    std::memcpy(metadata.finderInfo + 8, &flags, sizeof flags);
    metadata.hasCreateDate = true;
    metadata.createDate = kOldDate - 3600;
    Write(src_ / "sub/flagged.dat", "flagged");
    ASSERT_EQ(FSCompatWriteMetadata(src_ / "sub/flagged.dat", false, metadata), 0);
    setxattr((src_ / "sub/flagged.dat").c_str(), "user.named", "named fork", 10, 0);
    Write(src_ / "plain.unknownextension", "plain", 0600);
    Copy(false);
    for (const char* file :
         {"a.txt", ".hidden", "sub/big.bin", "sub/deeper/c.txt", "sub/flagged.dat", "plain.unknownextension"}) {
        const std::string single = dst_ / (std::string("single/") + file);
        const std::string fromTree = dst_ / (std::string("copy/") + file);
        GPathName copied;
        PMacFileSystem::CopyFileToFolder(Path(src_ / file), Path(fs::path(single).parent_path()), copied, false, true);
        // A metadata record only where the source carries metadata.
        const bool hasRecord = CarriesMetadata(src_ / file);
        EXPECT_EQ(UserAttributes(fromTree), UserAttributes(single, hasRecord)) << file;
        EXPECT_EQ(HasRecord(fromTree), hasRecord) << file;
        EXPECT_EQ(LinkStatus(fromTree).st_mode, LinkStatus(single).st_mode) << file;
        EXPECT_EQ(LinkStatus(fromTree).st_mtime, LinkStatus(single).st_mtime) << file;
    }
    EXPECT_NE(UserAttributes(dst_ / "copy/sub/flagged.dat").find("user.named=named fork;"), std::string::npos);
}

// The one-file copy with its attributes leaves what CopyFile, CopyDates and CopyPermissions leave,
// whichever road a file takes, and replaces a file there only when asked.
TEST_F(CopyFolderTest, OneFileCopyWithAttributesLeavesWhatTheThreeCallsLeave)
{
    FSCompatMetadata metadata;
    const uint32_t codes[2] = {0x41424344, 0x45464748};
    std::memcpy(metadata.finderInfo, codes, sizeof codes);
    metadata.hasCreateDate = true;
    metadata.createDate = kOldDate - 3600;
    Write(src_ / "flagged.dat", "flagged", 0604);
    ASSERT_EQ(FSCompatWriteMetadata(src_ / "flagged.dat", false, metadata), 0);
    Write(src_ / "plain.unknownextension", "plain", 0600);
    Write(src_ / "empty.pdf", "", 0644);
    fs::create_directories(dst_ / "three");
    fs::create_directories(dst_ / "one");
    for (const char* file : {"a.txt", ".hidden", "sub/big.bin", "sub/deeper/c.txt", "flagged.dat",
                             "plain.unknownextension", "empty.pdf"}) {
        const std::string name = fs::path(file).filename();
        const GPathName source = Path(src_ / file);
        const GPathName three = Path(dst_ / ("three/" + name));
        GFileSystem::CopyFile(source, three, false, false);
        GFileSystem::CopyDates(source, three);
        GFileSystem::CopyPermissions(source, three);
        const std::string one = dst_ / ("one/" + name);
        GFileSystem::CopyFileWithAttributes(source, Path(one), false);
        EXPECT_EQ(Read(one), Read(src_ / file)) << file;
        const bool hasRecord = CarriesMetadata(src_ / file);
        EXPECT_EQ(UserAttributes(one), UserAttributes(dst_ / ("three/" + name), hasRecord)) << file;
        EXPECT_EQ(HasRecord(one), hasRecord) << file;
        EXPECT_EQ(LinkStatus(one).st_mode, LinkStatus(dst_ / ("three/" + name)).st_mode) << file;
        EXPECT_EQ(LinkStatus(one).st_mtime, LinkStatus(dst_ / ("three/" + name)).st_mtime) << file;
        if (hasRecord) {
            GDateTime created;
            GDateTime createdThree;
            GFileSystem::GetCreationDate(Path(one), created);
            GFileSystem::GetCreationDate(three, createdThree);
            EXPECT_EQ(created, createdThree) << file;
        }
    }
    EXPECT_EQ(Contents(dst_ / "one"), Contents(dst_ / "three"));  // no temporary item is left behind

    Write(dst_ / "one/a.txt", "kept");
    EXPECT_EQ(test_support::ThrownCode([this] {
                  GFileSystem::CopyFileWithAttributes(Path(src_ / "sub/big.bin"), Path(dst_ / "one/a.txt"), false);
              }),
              kErrDuplicateName);
    EXPECT_EQ(Read(dst_ / "one/a.txt"), "kept");
    GFileSystem::CopyFileWithAttributes(Path(src_ / "sub/big.bin"), Path(dst_ / "one/a.txt"), true);
    EXPECT_EQ(Read(dst_ / "one/a.txt"), std::string(300000, 'b'));
    EXPECT_EQ(test_support::ThrownCode(
                  [this] { GFileSystem::CopyFileWithAttributes(Path(src_ / "missing"), Path(dst_ / "one/m"), false); }),
              kErrNotFound);
    EXPECT_EQ(Contents(dst_ / "one"), Contents(dst_ / "three"));
}

// The one-walk copy with folder dates and permissions leaves what the three walks leave, also for
// a file kept because it was there already.
TEST_F(CopyFolderTest, CopiesContentsDatesAndPermissionsInOneWalkAsInThree)
{
    chmod((src_ / "sub").c_str(), 0750);
    chmod((src_ / "sub/deeper").c_str(), 0700);
    SetModificationTime(src_ / "sub/deeper", kOldDate + 60);
    SetModificationTime(src_ / "sub", kOldDate + 120);
    SetModificationTime(src_ / "empty", kOldDate + 180);
    for (const bool replace : {false, true}) {
        for (const char* copy : {"three", "one"}) {
            fs::remove_all(dst_ / copy);
            Write(dst_ / (std::string(copy) + "/sub/big.bin"), "kept", 0666);
            SetModificationTime(dst_ / (std::string(copy) + "/sub/big.bin"), kOldDate + 240);
        }
        const GPathName source = Path(src_.Path());
        GFileSystem::CopyFolderContents(source, Path(dst_ / "three"), replace);
        GFileSystem::CopyFolderDates(source, Path(dst_ / "three"));
        GFileSystem::CopyFolderPermissions(source, Path(dst_ / "three"));
        GFileSystem::CopyFolderContentsAndAttributes(source, Path(dst_ / "one"), replace);
        const auto three = Attributes(dst_ / "three", src_.Path());
        EXPECT_EQ(Attributes(dst_ / "one", src_.Path()), three) << replace;
        // What the walk made itself from items without metadata carries no record.
        for (const char* item : {".hidden", "empty", "sub/deeper", "sub/deeper/c.txt"})
            EXPECT_FALSE(HasRecord(dst_ / (std::string("one/") + item))) << item;
        EXPECT_EQ(LinkStatus(dst_ / "one/sub").st_mtime, kOldDate + 120);
        EXPECT_EQ(LinkStatus(dst_ / "one/sub/deeper").st_mode & 07777, 0700u);
        EXPECT_EQ(Read(dst_ / "one/sub/big.bin"), replace ? std::string(300000, 'b') : "kept");
    }
    EXPECT_EQ(Contents(outside_.Path()), std::set<std::string>{"foreign.txt"});
}

// While a folder copy is under way, a second local user opens nothing it has made of a private
// tree, whether the walk copies the modes or gives the folders it made theirs at the end; the
// finished copy is as private as the tree.
TEST_F(GFileSystemTest, FolderCopiesInProgressAreOwnerOnly)
{
    if (!files_test::ReadPause().Available())
        GTEST_SKIP() << "no read permission events here";
    const mode_t mask = umask(022);
    TempFolder source;
    TempFolder shared;
    ASSERT_EQ(chmod(shared.Path().c_str(), 0755), 0);
    const std::vector<std::string> files = {"top.bin", "sub/secret.bin", "sub/forked.bin"};
    for (const std::string& file : files)
        Write(source / file, std::string(1 << 20, 's'), 0600);
    setxattr((source / "sub/forked.bin").c_str(), "user.org.netatalk.ResourceFork", "fork", 4, 0);
    ASSERT_EQ(chmod((source / "sub").c_str(), 0700), 0);
    ASSERT_EQ(chmod(source.Path().c_str(), 0700), 0);
    struct Case {
        const char* name;
        bool attributes;
        bool existing;  // a shared folder that is there already
    };
    const Case cases[] = {{"contents into a folder the walk makes", false, false},
                          {"contents, dates and permissions into a shared folder", true, true}};
    std::set<std::string> known;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("copy") + (c.existing ? "-shared" : "-new");
        const std::string destination = shared / name;
        if (c.existing) {
            ASSERT_EQ(mkdir(destination.c_str(), 0755), 0);
            known.insert(name);
        }
        files_test::ReadPause pause;
        for (const std::string& file : files)
            ASSERT_TRUE(pause.Mark(source / file)) << file;
        int pausesWithTemporaries = 0, opened = 0;
        const int status = pause.Run(
            [&] {
                const GPathName from = Path(source.Path()), to = Path(destination);
                if (c.attributes)
                    GFileSystem::CopyFolderContentsAndAttributes(from, to, false);
                else
                    GFileSystem::CopyFolderContents(from, to, false);
                return 0;
            },
            [&] {
                pausesWithTemporaries += files_test::HiddenNamesBelow(shared.Path()) > 0;
                opened += files_test::OpenableByAnotherUser(shared.Path(), known);
            });
        EXPECT_EQ(status, 0);
        EXPECT_GT(pausesWithTemporaries, 0);
        EXPECT_EQ(opened, 0);
        for (const std::string& file : files)
            EXPECT_EQ(LinkStatus(destination + "/" + file).st_mode & 0777, 0600u) << file;
        EXPECT_EQ(LinkStatus(destination + "/sub").st_mode & 0777, 0700u);
        EXPECT_EQ(LinkStatus(destination).st_mode & 0777, c.existing ? 0755u : 0700u);
    }
    umask(mask);
}

// ---- Deleting ----

class DeleteFolderTest : public GFileSystemTest {
protected:
    void SetUp() override { Build(); }

    void Build()
    {
        fs::remove_all(tree_.Path());
        fs::create_directories(tree_.Path());
        for (const char* file : {"f.txt", ".inv", ".DS_Store", "sub/x.txt", "sub/.DS_Store", ".invdir/y"})
            Write(tree_ / file, file);
        fs::create_directories(tree_ / "emptydir");
        Write(outside_ / "keep.txt", "keep");
        fs::create_directory_symlink(outside_.Path(), tree_ / "link");
        fs::create_directory_symlink("..", tree_ / "sub/up");
    }

    TempFolder tree_;
    TempFolder outside_;
};

TEST_F(DeleteFolderTest, RemovesWhatTheMasksSelect)
{
    const struct {
        int32_t deleteKinds;
        int32_t descendKinds;
        bool allRemoved;
        std::set<std::string> left;
    } cases[] = {
        {1,
         0,
         false,
         {".inv", ".invdir", ".invdir/y", "emptydir", "link", "sub", "sub/up", "sub/x.txt", "sub/.DS_Store"}},
        {2, 0, false, {".inv", ".invdir", ".invdir/y", "f.txt", "link", "sub", "sub/up", "sub/x.txt", "sub/.DS_Store"}},
        {4,
         0,
         false,
         {".inv", ".invdir", ".invdir/y", "emptydir", "f.txt", "sub", "sub/up", "sub/x.txt", "sub/.DS_Store"}},
        {1 + 2 + 4, 2, false, {".inv", ".invdir", ".invdir/y"}},
        {-1, 2 + 8, true, {}},
        {15, 15, true, {}},
    };
    for (const auto& c : cases) {
        Build();
        EXPECT_EQ(GFileSystem::DeleteFolderContents(Path(tree_.Path()), c.deleteKinds, c.descendKinds), c.allRemoved)
            << c.deleteKinds << "/" << c.descendKinds;
        EXPECT_EQ(Contents(tree_.Path()), c.left) << c.deleteKinds << "/" << c.descendKinds;
        EXPECT_EQ(Contents(outside_.Path()), std::set<std::string>{"keep.txt"});
    }
}

TEST_F(DeleteFolderTest, DeletesAFolderButOnlyTheLinkOfALinkedOne)
{
    const std::string linked = tree_ / "link";
    EXPECT_TRUE(GFileSystem::DeleteFolder(Path(linked), 15, 15));
    EXPECT_FALSE(fs::exists(fs::symlink_status(linked)));
    EXPECT_EQ(Contents(outside_.Path()), std::set<std::string>{"keep.txt"});

    EXPECT_FALSE(GFileSystem::DeleteFolder(Path(tree_ / "f.txt"), -1, 10));
    EXPECT_TRUE(GFileSystem::TryDeleteFolder(Path(tree_.Path()), -1, 10));
    EXPECT_FALSE(fs::exists(tree_.Path()));

    EXPECT_FALSE(GFileSystem::DeleteFolder(Path(tree_.Path()), -1, 10));  // nothing there
    EXPECT_TRUE(GFileSystem::TryDeleteFile(Path(tree_ / "f.txt")));
}

TEST_F(DeleteFolderTest, RemovesLockedItemsAndNothingBehindLinks)
{
    FSCompatMetadata locked;
    locked.locked = true;
    ASSERT_EQ(FSCompatWriteMetadata(tree_ / "sub/x.txt", false, locked), 0);
    ASSERT_EQ(FSCompatWriteMetadata(tree_ / "sub", false, locked), 0);
    EXPECT_TRUE(GFileSystem::DeleteFolder(Path(tree_.Path()), -1, 10));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree_.Path())));
    EXPECT_EQ(Contents(outside_.Path()), std::set<std::string>{"keep.txt"});
}

// ---- Unique names ----

// Whether the name is `prefix`, `digits` decimal digits, then `suffix`.
bool HasDigitsBetween(const std::string& name, const std::string& prefix, size_t digits, const std::string& suffix)
{
    if (name.size() != prefix.size() + digits + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(prefix.size() + digits, suffix.size(), suffix) != 0)
        return false;
    return std::all_of(name.begin() + long(prefix.size()), name.begin() + long(prefix.size() + digits),
                       [](char c) { return c >= '0' && c <= '9'; });
}

class UniqueNameTest : public GFileSystemTest {
protected:
    std::string NameOf(const GPathName& path) { return Utf8Of(path.GetName()); }

    TempFolder folder_;
};

TEST_F(UniqueNameTest, ReplacesTheRunOfXWithDigits)
{
    GPathName created;
    GFileSystem::CreateUniqueFile(Path(folder_ / "Report_XXX.txt"), created, nullptr, false);
    const std::string first = NameOf(created);
    ASSERT_TRUE(HasDigitsBetween(first, "Report_", 3, ".txt")) << first;
    EXPECT_TRUE(fs::is_regular_file(folder_ / first));

    // The next request tries the following number first.
    GFileSystem::CreateUniqueFile(Path(folder_ / "Report_XXX.txt"), created, nullptr, false);
    const int expected = (std::stoi(first.substr(7, 3)) + 1) % 1000;
    char name[32];
    std::snprintf(name, sizeof name, "Report_%03d.txt", expected);
    EXPECT_EQ(NameOf(created), name);

    const struct {
        const char* templateName;
        bool isFile;
        const char* prefix;
        size_t digits;
        const char* suffix;
    } cases[] = {
        {"notes.txt", true, "notes", 5, ".txt"},
        {"Data", false, "Data", 5, ""},
        {"aX_b_XX", false, "aX_b_", 2, ""},
        {"a_XXXXXXXXXXXXXXXXXXXXXXXXX", true, "a_", 25, ""},
        {"new/deeper/Job_XX", true, "Job_", 2, ""},
        // The first "_X" starts the run; without one, the first "X"; only a capital X counts.
        {"Job_X_XX", false, "Job_", 1, "_XX"},
        {"photoXX.jpg", true, "photo", 2, ".jpg"},
        {"box_x.txt", true, "box_x", 5, ".txt"},
    };
    for (const auto& c : cases) {
        const GPathName templatePath = Path(folder_ / c.templateName);
        if (c.isFile)
            GFileSystem::CreateUniqueFile(templatePath, created, nullptr, false);
        else
            GFileSystem::CreateUniqueFolder(templatePath, created);
        EXPECT_TRUE(HasDigitsBetween(NameOf(created), c.prefix, c.digits, c.suffix)) << NameOf(created);
        EXPECT_EQ(fs::is_directory(Utf8Of(created.GetPath())), !c.isFile) << c.templateName;
        EXPECT_TRUE(fs::exists(Utf8Of(created.GetPath()))) << c.templateName;
    }
}

TEST_F(UniqueNameTest, GivesTheTypesExtension)
{
    GPathName created;
    GFileSystem::CreateUniqueFile(Path(folder_ / "dl_XXX.tmp"), created, GFileType::GetByExtension(GString("pdf")),
                                  true);
    EXPECT_TRUE(HasDigitsBetween(NameOf(created), "dl_", 3, ".pdf")) << NameOf(created);
    EXPECT_TRUE(fs::is_regular_file(Utf8Of(created.GetPath())));
}

TEST_F(UniqueNameTest, LeavesTakenNamesAloneAndFailsWhenAllAreTaken)
{
    for (int i = 0; i < 10; ++i)
        Write(folder_ / ("Job_" + std::to_string(i)), "mine", 0755);
    GPathName created = Path("/left/over");
    EXPECT_EQ(test_support::ThrownCode([&] { GFileSystem::CreateUniqueFolder(Path(folder_ / "Job_X"), created); }),
              kErrNoUniqueName);
    EXPECT_TRUE(created.IsEmpty());
    created = Path("/left/over");
    EXPECT_EQ(test_support::ThrownCode(
                  [&] { GFileSystem::CreateUniqueFile(Path(folder_ / "Job_X"), created, nullptr, false); }),
              kErrNoUniqueName);
    EXPECT_TRUE(created.IsEmpty());
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(LinkStatus(folder_ / ("Job_" + std::to_string(i))).st_mode & 07777, 0755u);
        EXPECT_EQ(Read(folder_ / ("Job_" + std::to_string(i))), "mine");
    }
}

TEST_F(UniqueNameTest, StopsAtAnErrorOtherThanATakenName)
{
    GPathName created;
    const std::string longName = std::string(300, 'n') + "_XXXXXX";
    EXPECT_EQ(test_support::ThrownCode([&] { GFileSystem::CreateUniqueFolder(Path(folder_ / longName), created); }),
              kErrNameTooLong);
    EXPECT_TRUE(created.IsEmpty());
}

// ---- Special folders ----

// Sets an environment variable for the scope (null: unset).
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name)
    {
        const char* previous = std::getenv(name);
        hadValue_ = previous != nullptr;
        previous_ = hadValue_ ? previous : "";
        Set(value);
    }
    ~ScopedEnvironment() { Set(hadValue_ ? previous_.c_str() : nullptr); }

private:
    void Set(const char* value)
    {
        if (value != nullptr)
            setenv(name_.c_str(), value, 1);
        else
            unsetenv(name_.c_str());
    }

    std::string name_;
    bool hadValue_;
    std::string previous_;
};

class SpecialFolderTest : public GFileSystemTest {
protected:
    void SetUp() override { GFileSystem::ClearSpecialFolders(); }
    void TearDown() override { GFileSystem::ClearSpecialFolders(); }

    std::string Special(int32_t id) { return Utf8Of(GFileSystem::GetSpecialFolder(id).GetPath()); }

    TempFolder home_;
};

TEST_F(SpecialFolderTest, FindsTheUserFoldersWhereTheEnvironmentSays)
{
    const std::string config = home_ / "cfg";
    const std::string data = home_ / "data";
    const std::string shared = home_ / "shared";
    ScopedEnvironment configHome("XDG_CONFIG_HOME", config.c_str());
    ScopedEnvironment dataHome("XDG_DATA_HOME", data.c_str());
    ScopedEnvironment configDirs("XDG_CONFIG_DIRS", ("relative/ignored:" + shared + ":/etc/xdg").c_str());

    EXPECT_EQ(Special(-4), config);
    EXPECT_EQ(Special(-8), data);
    EXPECT_EQ(Special(-3), shared);
    EXPECT_EQ(Special(35), config + "/Talmero Prefs Folder");
    EXPECT_EQ(Special(33), shared + "/Talmero Prefs Folder");
    EXPECT_EQ(Special(53), data + "/Talmero");
    // The searched folders are made, the appended ones are not.
    EXPECT_TRUE(fs::is_directory(config));
    EXPECT_TRUE(fs::is_directory(data));
    EXPECT_FALSE(fs::exists(data + "/Talmero"));
}

TEST_F(SpecialFolderTest, FallsBackToTheHomeFolder)
{
    ScopedEnvironment home("HOME", home_.Path().c_str());
    ScopedEnvironment configHome("XDG_CONFIG_HOME", "relative/ignored");
    ScopedEnvironment dataHome("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(Special(-4), home_ / ".config");
    EXPECT_EQ(Special(-8), home_ / ".local/share");
}

TEST_F(SpecialFolderTest, ComputesCachesAndDerivesFolders)
{
    EXPECT_EQ(Special(-2), "/tmp");
    EXPECT_EQ(Special(-1), Special(-7));
    EXPECT_EQ(Special(99), "");

    GFileSystem::SetSpecialFolder(11, Path(home_ / "res"));
    EXPECT_EQ(Special(22), home_ / "res/Lng");
    EXPECT_EQ(Special(54), home_ / "res/Artwork");
    GFileSystem::SetSpecialFolder(-8, Path(home_ / "support"));
    EXPECT_EQ(Special(53), home_ / "support/Talmero");

    // Cached until cleared or replaced.
    GFileSystem::SetSpecialFolder(11, Path(home_ / "other"));
    EXPECT_EQ(Special(22), home_ / "res/Lng");
    GFileSystem::SetSpecialFolder(-2, Path(home_ / "tmp"));
    EXPECT_EQ(Special(-2), home_ / "tmp");
    GFileSystem::ClearSpecialFolders();
    EXPECT_EQ(Special(-2), "/tmp");

    GPathName debug;
    GFileSystem::GetDebugFolder(debug);
    EXPECT_EQ(Utf8Of(debug.GetPath()), "/tmp/TalmeroDebug");
}

}  // namespace
