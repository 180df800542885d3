#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "fileops/AppleFiles.h"
#include "compat/macos/FileMetadataCompat.h"
#include "compat/macos/FileOperationCompat.h"
#include "compat/macos/FileRefCompat.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "SourceChanges.h"

namespace {

using test_support::ReadFile;
using test_support::WriteFile;

// Names that must arrive byte-identical: ":" (shown as "/" by the File Manager), the precomposed
// and the decomposed "é" side by side, and a character outside the basic plane.
const std::string kNames[] = {"plain.txt", "a:b", "caf\xC3\xA9", "cafe\xCC\x81", "\xF0\x9F\x98\x80 smile"};
const char kForkBytes[] = "resource fork bytes";

QString q(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), int(utf8.size()));
}

std::string attribute(const std::string& path, const char* name)
{
    char value[256];
    const ssize_t length = lgetxattr(path.c_str(), name, value, sizeof value);
    return length < 0 ? std::string() : std::string(value, size_t(length));
}

// The raw names in a folder.
std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    DIR* dir = opendir(folder.c_str());
    while (dir != nullptr) {
        const dirent* entry = readdir(dir);
        if (entry == nullptr)
            break;
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.insert(entry->d_name);
    }
    if (dir != nullptr)
        closedir(dir);
    return names;
}

// A file with data, a resource fork, Finder type and creator, mode 0640 and an old modification date.
void makeRichFile(const std::string& path, const std::string& data)
{
    WriteFile(path, data, 0640);
    ASSERT_EQ(FSCompatWriteAttribute(path, false, kFSCompatResourceForkAttribute, kForkBytes), 0);
    ASSERT_EQ(FSCompatUpdateMetadata(path, false,
                                     [](FSCompatMetadata& metadata) {
                                         const uint32_t type = 0x54455854, creator = 0x74747874;  // TEXT ttxt
                                         std::memcpy(metadata.finderInfo, &type, 4);
                                         std::memcpy(metadata.finderInfo + 4, &creator, 4);
                                     }),
              0);
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void expectRichFile(const std::string& path, const std::string& data)
{
    SCOPED_TRACE(path);
    EXPECT_EQ(ReadFile(path), data);
    EXPECT_EQ(attribute(path, kFSCompatResourceForkAttribute), kForkBytes);
    FSCompatMetadata metadata;
    FSCompatReadMetadata(path, false, metadata);
    uint32_t type = 0;
    std::memcpy(&type, metadata.finderInfo, 4);
    EXPECT_EQ(type, 0x54455854u);
    struct stat status;
    ASSERT_EQ(lstat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(status.st_mtim.tv_sec, 1000000000);
}

// A temporary folder on the disk and one on a second file system (/dev/shm).
class AppleFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(disk.isValid());
        ASSERT_TRUE(other.isValid());
        struct stat a, b;
        ASSERT_EQ(stat(disk.path().toUtf8().constData(), &a), 0);
        ASSERT_EQ(stat(other.path().toUtf8().constData(), &b), 0);
        ASSERT_NE(a.st_dev, b.st_dev) << "/dev/shm must be a second file system";
    }
    std::string diskPath(const std::string& relative = "") const { return join(disk, relative); }
    std::string otherPath(const std::string& relative = "") const { return join(other, relative); }

    static std::string join(const QTemporaryDir& dir, const std::string& relative)
    {
        const std::string root = dir.path().toStdString();
        return relative.empty() ? root : root + "/" + relative;
    }

    QTemporaryDir disk{QDir::tempPath() + "/applefiles-XXXXXX"};
    QTemporaryDir other{"/dev/shm/applefiles-XXXXXX"};
};

TEST_F(AppleFilesTest, FolderCopyKeepsNamesForksFinderInfoDatesAndPermissions)
{
    const std::string source = diskPath("source");
    ASSERT_EQ(mkdir(source.c_str(), 0750), 0);
    for (const std::string& name : kNames)
        makeRichFile(source + "/" + name, "data of " + name);
    ASSERT_EQ(symlink("plain.txt", (source + "/link").c_str()), 0);

    for (const std::string& folder : {diskPath(), otherPath()}) {
        QString error;
        ASSERT_TRUE(AppleFiles::copyFile(q(source), q(folder), "copy", &error)) << error.toStdString();
        const std::string copy = folder + "/copy";
        std::set<std::string> expected(std::begin(kNames), std::end(kNames));
        expected.insert("link");
        EXPECT_EQ(namesIn(copy), expected);
        for (const std::string& name : kNames)
            expectRichFile(copy + "/" + name, "data of " + name);
        char target[64] = {};
        EXPECT_GT(readlink((copy + "/link").c_str(), target, sizeof target - 1), 0);
        EXPECT_STREQ(target, "plain.txt");
        struct stat status;
        ASSERT_EQ(stat(copy.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0750u);
    }
}

TEST_F(AppleFilesTest, FileCopyReplacesAnExistingFileAndKeepsTheName)
{
    for (const std::string& name : kNames) {
        const std::string source = diskPath("src-" + name);
        makeRichFile(source, "new " + name);
        WriteFile(otherPath(name), "old", 0600);
        QString error;
        ASSERT_TRUE(AppleFiles::copyFile(q(source), q(otherPath()), q(name), &error)) << error.toStdString();
        expectRichFile(otherPath(name), "new " + name);
    }
    EXPECT_EQ(namesIn(otherPath()), std::set<std::string>(std::begin(kNames), std::end(kNames)));
}

// A folder copied onto a folder of its name replaces it whole once complete: no part of the old one
// stays, under its name or beside it.
TEST_F(AppleFilesTest, FolderCopyReplacesAnExistingFolder)
{
    ASSERT_EQ(mkdir(diskPath("tree").c_str(), 0755), 0);
    WriteFile(diskPath("tree/new"), "new");
    ASSERT_EQ(mkdir(otherPath("tree").c_str(), 0755), 0);
    WriteFile(otherPath("tree/old"), "old");
    QString error;
    ASSERT_TRUE(AppleFiles::copyFile(q(diskPath("tree")), q(otherPath()), q("tree"), &error)) << error.toStdString();
    EXPECT_EQ(namesIn(otherPath()), std::set<std::string>{"tree"});
    EXPECT_EQ(namesIn(otherPath("tree")), std::set<std::string>{"new"});
}

TEST_F(AppleFilesTest, AliasIsCopiedAsAliasWithItsDates)
{
    WriteFile(diskPath("target"), "t", 0640);
    ASSERT_EQ(symlink("target", diskPath("alias").c_str()), 0);
    ASSERT_EQ(symlink("missing", diskPath("dangling").c_str()), 0);
    const struct timespec times[2] = {{1100000000, 0}, {1200000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, diskPath("alias").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    for (const char* name : {"alias", "dangling"}) {
        QString error;
        ASSERT_TRUE(AppleFiles::copyFile(q(diskPath(name)), q(otherPath()), name, &error)) << error.toStdString();
        char target[64] = {};
        ASSERT_GT(readlink(otherPath(name).c_str(), target, sizeof target - 1), 0) << name;
    }
    struct stat status;
    ASSERT_EQ(lstat(otherPath("alias").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 1200000000);
    ASSERT_EQ(lstat(diskPath("target").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u) << "the link's target keeps its permissions";
}

TEST_F(AppleFilesTest, CopiesThatWouldAlterOrLoseDataAreRefused)
{
    const std::string folder = diskPath("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    WriteFile(folder + "/keep", "keep");
    ASSERT_EQ(symlink(folder.c_str(), diskPath("via-link").c_str()), 0);
    const QString withZero = q(diskPath("a")) + QChar(0) + "b";
    struct Case {
        QString source, folder, name;
    } cases[] = {
        {q(folder + "/keep"), q(otherPath()), "a/b"},            // not one name
        {withZero, q(otherPath()), "x"},                         // the path would be cut short
        {q(folder), q(diskPath("via-link")), "inner"},           // into itself through a link
        {q(folder + "/keep"), q(diskPath("via-link")), "keep"},  // onto itself through a link
        {q(folder), q(folder), "sub"},                           // into itself
        {q(folder + "/keep"), q(diskPath()), "folder"},          // onto the folder that holds it
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(AppleFiles::copyFile(c.source, c.folder, c.name, &error)) << c.name.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(ReadFile(folder + "/keep"), "keep");
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"keep"});
    EXPECT_TRUE(namesIn(otherPath()).empty());

    QString error = "untouched";
    EXPECT_FALSE(AppleFiles::copyFile(q(diskPath("missing")), q(otherPath()), "x", &error));
    EXPECT_NE(error, QString("untouched"));
}

// Moves onto nothing, a file and a folder, on one file system and across two.
TEST_F(AppleFilesTest, MoveReplacesTargetsOnOneAndAcrossFileSystems)
{
    enum Target { kNone, kFile, kFolder };
    for (bool across : {false, true}) {
        for (Target target : {kNone, kFile, kFolder}) {
            for (bool folderSource : {false, true}) {
                SCOPED_TRACE(std::to_string(across) + std::to_string(target) + std::to_string(folderSource));
                const std::string from = diskPath("moving");
                const std::string to = across ? otherPath() : diskPath("dest");
                mkdir(to.c_str(), 0700);
                const std::string name = "a:b \xF0\x9F\x98\x80";
                if (folderSource) {
                    ASSERT_EQ(mkdir(from.c_str(), 0751), 0);
                    makeRichFile(from + "/caf\xC3\xA9", "inner");
                    makeRichFile(from + "/cafe\xCC\x81", "inner2");
                } else {
                    makeRichFile(from, "moved");
                }
                if (target == kFile)
                    WriteFile(to + "/" + name, "old");
                if (target == kFolder) {
                    ASSERT_EQ(mkdir((to + "/" + name).c_str(), 0700), 0);
                    WriteFile(to + "/" + name + "/old", "old");
                }
                QString error;
                // The caller gives names as on disk; the layer hands ":" to the File Manager as "/".
                ASSERT_TRUE(AppleFiles::moveFile(q(from), q(to), q(name), &error)) << error.toStdString();
                struct stat status;
                EXPECT_NE(lstat(from.c_str(), &status), 0) << "the source is gone";
                EXPECT_EQ(namesIn(to), std::set<std::string>{name}) << "nothing left beside the target";
                const std::string moved = to + "/" + name;
                if (folderSource) {
                    EXPECT_EQ(namesIn(moved), (std::set<std::string>{"caf\xC3\xA9", "cafe\xCC\x81"}));
                    expectRichFile(moved + "/caf\xC3\xA9", "inner");
                    expectRichFile(moved + "/cafe\xCC\x81", "inner2");
                    ASSERT_EQ(lstat(moved.c_str(), &status), 0);
                    EXPECT_EQ(status.st_mode & 07777, 0751u);
                } else {
                    expectRichFile(moved, "moved");
                }
                QDir(q(moved)).removeRecursively();
                unlink(moved.c_str());
            }
        }
    }
}

TEST_F(AppleFilesTest, FailedMoveAcrossFileSystemsLeavesSourceAndTargetAsTheyWere)
{
    const std::string from = diskPath("moving");
    ASSERT_EQ(mkdir(from.c_str(), 0700), 0);
    WriteFile(from + "/data", "data");
    // A device node that an ordinary user cannot make again: the copy fails part-way.
    ASSERT_EQ(mknod((from + "/zz.device").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    ASSERT_EQ(mkdir(otherPath("target").c_str(), 0700), 0);
    WriteFile(otherPath("target/old"), "old");
    for (const std::string& item : {diskPath(), from, from + "/data", from + "/zz.device", otherPath(),
                                    otherPath("target"), otherPath("target/old")})
        ASSERT_EQ(lchown(item.c_str(), test_support::kNobody, test_support::kNobody), 0) << item;

    const int status = test_support::RunAsNobody([&] {
        QString error;
        if (AppleFiles::moveFile(q(from), q(otherPath()), "target", &error))
            return 1;
        return error.startsWith("FSPathMoveObjectSync returned error: ") ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(namesIn(otherPath()), std::set<std::string>{"target"});
    EXPECT_EQ(ReadFile(otherPath("target/old")), "old");
    EXPECT_EQ(namesIn(from), (std::set<std::string>{"data", "zz.device"}));

    // A destination folder its mover may search but not read: refused as such before any copy.
    const std::string unreadable = otherPath("unreadable");
    ASSERT_EQ(mkdir(unreadable.c_str(), 0300), 0);
    ASSERT_EQ(lchown(unreadable.c_str(), test_support::kNobody, test_support::kNobody), 0);
    EXPECT_EQ(test_support::RunAsNobody([&] {
                  QString error;
                  if (AppleFiles::moveFile(q(from + "/data"), q(unreadable), "data", &error))
                      return 1;
                  return error == "FSPathMoveObjectSync returned error: -5000" ? 0 : 2;
              }),
              0);
    EXPECT_TRUE(namesIn(unreadable).empty());
    EXPECT_EQ(ReadFile(from + "/data"), "data");

    QString error;
    EXPECT_FALSE(AppleFiles::moveFile(q(diskPath("missing")), q(otherPath()), "x", &error));
    EXPECT_EQ(error, QString("FSPathMoveObjectSync returned error: -43"));
}

// Across file systems, whatever a writer changes in the source after its copy and before its
// removal survives in the source and fails the move. The copy goes again and gives the old target
// back while the source is whole, and otherwise stays in its place, holding what of the source went.
TEST_F(AppleFilesTest, MoveAcrossFileSystemsKeepsAChangeMadeAfterTheCopy)
{
    int round = 0;
    for (const source_changes::SourceChange& c : source_changes::sourceChanges()) {
        SCOPED_TRACE(c.name);
        const std::string name = "target" + std::to_string(round);
        const std::string source = diskPath("source" + std::to_string(round++)), target = otherPath(name);
        source_changes::makeSource(source, c.folder);
        WriteFile(target, "old target");
        std::string changed;
        FSCompatSetBeforeSourceRemoval([&](const std::string& path) {
            if (c.change == nullptr || path != source)
                return;
            c.change(source);
            changed = ReadFile(source_changes::stayedPath(source, c));
        });
        QString error;
        const bool moved = AppleFiles::moveFile(q(source), q(otherPath()), q(name), &error);
        FSCompatSetBeforeSourceRemoval(nullptr);
        if (c.stayed == nullptr) {
            EXPECT_TRUE(moved) << error.toStdString();
            EXPECT_EQ(namesIn(diskPath()).count("source4"), 0u);
            EXPECT_EQ(ReadFile(target + "/sub/f"), "new f");
            continue;
        }
        EXPECT_FALSE(moved);
        EXPECT_EQ(error, QString("FSPathMoveObjectSync returned error: -47"));
        EXPECT_EQ(ReadFile(source_changes::stayedPath(source, c)), changed);
        EXPECT_EQ(namesIn(otherPath()).count(name), 1u) << "nothing left beside the target";
        if (c.folder)
            source_changes::expectFolderKept(source, target, c, namesIn);
        else
            EXPECT_EQ(ReadFile(target), "old target");
    }
}

TEST_F(AppleFilesTest, MoveOfAnItemOntoItselfThroughALinkKeepsIt)
{
    ASSERT_EQ(mkdir(diskPath("folder").c_str(), 0700), 0);
    WriteFile(diskPath("folder/item"), "item");
    ASSERT_EQ(symlink(diskPath("folder").c_str(), diskPath("via-link").c_str()), 0);
    QString error;
    EXPECT_TRUE(AppleFiles::moveFile(q(diskPath("folder/item")), q(diskPath("via-link")), "item", &error));
    EXPECT_EQ(ReadFile(diskPath("folder/item")), "item");
    // A control character in a name reaches the disk unchanged.
    EXPECT_TRUE(AppleFiles::moveFile(q(diskPath("folder/item")), q(diskPath()), "new\tname", &error));
    EXPECT_EQ(ReadFile(diskPath("new\tname")), "item");
    EXPECT_TRUE(AppleFiles::copyFile(q(diskPath("new\tname")), q(diskPath("folder")), "tab\there", &error));
    EXPECT_EQ(ReadFile(diskPath("folder/tab\there")), "item");
}

TEST_F(AppleFilesTest, NearestExistingPathAndVolumes)
{
    const QString top = q(diskPath());
    EXPECT_EQ(AppleFiles::nearestExistingPath(top + "/a/b/c"), top);
    EXPECT_EQ(AppleFiles::nearestExistingPath(top), top);
    EXPECT_TRUE(AppleFiles::nearestExistingPath("/no-such-top-level-folder").isNull());
    EXPECT_TRUE(AppleFiles::nearestExistingPath("relative-missing").isNull());

    struct Case {
        QString first, second;
        bool same;
    } cases[] = {
        {top + "/x/y", top + "/z", true},
        {top, q(otherPath()), false},
        {q(otherPath("a/b")), q(otherPath()), true},
        {top, "relative-missing", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppleFiles::isSameVolume(c.first, c.second), c.same)
            << c.first.toStdString() << " " << c.second.toStdString();
}

TEST_F(AppleFilesTest, ReferencesForkSizesAndPackages)
{
    const std::string name = diskPath("\xF0\x9F\x98\x80 a:b");
    makeRichFile(name, "12345");
    FSRef ref;
    ASSERT_TRUE(AppleFiles::pathToFileRef(q(name), &ref));
    EXPECT_EQ(AppleFiles::pathFromFileRef(&ref), q(name));
    EXPECT_FALSE(AppleFiles::pathToFileRef(q(diskPath("missing")), &ref));
    EXPECT_TRUE(AppleFiles::pathFromFileRef(nullptr).isEmpty());

    EXPECT_EQ(AppleFiles::forkSize(q(name)), int64_t(5 + std::strlen(kForkBytes)));
    EXPECT_EQ(AppleFiles::forkSize(q(diskPath("missing"))), 0);

    ASSERT_EQ(mkdir(diskPath("Tool.app").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(diskPath("Plain").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(diskPath("Flagged").c_str(), 0700), 0);
    ASSERT_EQ(FSCompatUpdateMetadata(diskPath("Flagged"), true,
                                     [](FSCompatMetadata& metadata) {
                                         const uint16_t hasBundle = 0x2000;
                                         std::memcpy(metadata.finderInfo + 8, &hasBundle, 2);
                                     }),
              0);
    WriteFile(diskPath("file.app"), "");
    ASSERT_EQ(symlink("Tool.app", diskPath("Link.app").c_str()), 0);
    struct Case {
        const char* name;
        bool package;
    } cases[] = {{"Tool.app", true},  {"Flagged", true},   {"Plain", false},
                 {"file.app", false}, {"Link.app", false}, {"missing.app", false}};
    for (const Case& c : cases)
        EXPECT_EQ(AppleFiles::isPackage(q(diskPath(c.name))), c.package) << c.name;
}

}  // namespace
