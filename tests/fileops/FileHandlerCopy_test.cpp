// Copies: complete trees with every kind of item, replacement only once the copy is complete,
// stale temporaries, companions, failures that leave the destination untouched, refusals.

#include <grp.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <cstring>
#include <functional>
#include <optional>

#include "fileops/AppleFiles.h"
#include "tests/support/ReadPause.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FreedNumber.h"
#include "FileHandlerFixture.h"

namespace filehandler_test {
namespace {

using test_support::Regained;

class FileHandlerCopyTest : public FileHandlerTest {
protected:
    // Every item of the fixture tree arrived with its bytes, name, kind, mode and metadata.
    void expectTreeCopy(const std::string& copy)
    {
        const std::string source = path("tree");
        EXPECT_EQ(namesIn(copy), namesIn(source));
        EXPECT_EQ(readFile(copy + "/plain.txt"), "plain data");
        EXPECT_EQ(attribute(copy + "/plain.txt", kFSCompatResourceForkAttribute), kForkBytes);
        FSCompatMetadata metadata;
        FSCompatReadMetadata(copy + "/plain.txt", false, metadata);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(metadata.finderInfo), 8), "TEXTttxt");
        struct stat st;
        ASSERT_EQ(lstat((copy + "/plain.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, kOldDate);
        EXPECT_EQ(readFile(copy + "/._plain.txt"), "companion");
        EXPECT_EQ(readFile(copy + "/.hidden"), "dot file");
        EXPECT_EQ(readFile(copy + "/sub/deep/file.bin"), std::string("\0\1\2binary", 9));
        for (const char* link : {"link-to-file", "link-to-folder", "dangling", "sub/cycle"})
            EXPECT_EQ(linkText(copy + "/" + link), linkText(source + "/" + link)) << link;
        for (const char* item : {"plain.txt", "private", "private/secret", "sub", "sub/deep", ""})
            EXPECT_EQ(modeOf(copy + "/" + item), modeOf(source + "/" + item)) << item;
        for (const std::string& name : kOddNames)
            EXPECT_EQ(readFile(copy + "/" + name), "odd " + name);
        EXPECT_EQ(countWithPrefix(root + "/dest", ".~#~"), 0);
    }
};

TEST_F(FileHandlerCopyTest, TreeArrivesWholeWithPlainFoldersAndAsOnePlatformCopy)
{
    buildTree(path("tree"));
    // Dated years back, so that a date the copy itself gives shows.
    for (const char* folder : {"tree", "tree/sub"}) {
        ASSERT_EQ(FSCompatUpdateMetadata(path(folder), true,
                                         [](FSCompatMetadata& metadata) {
                                             metadata.hasCreateDate = true;
                                             metadata.createDate = kOldDate - 86400;
                                         }),
                  0);
        const struct timespec times[2] = {{kOldDate, 0}, {kOldDate, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path(folder).c_str(), times, 0), 0);
    }
    ASSERT_EQ(mkdir(path("dest").c_str(), 0755), 0);
    for (bool plain : {true, false}) {
        SCOPED_TRACE(plain ? "plain folders" : "platform copy");
        RecordingHandler handler;
        QString outPath;
        const std::string copy = path(plain ? "dest/plain" : "dest/platform");
        ASSERT_TRUE(handler.copyFolder(q(path("tree")), q(copy), &outPath, nullptr, nullptr, plain)) << handler.dump();
        EXPECT_EQ(outPath.toStdString(), copy);
        expectTreeCopy(copy);
        // The folder copy and the folders in it take the source folders' dates.
        for (const char* folder : {"", "/sub"}) {
            struct stat a, b;
            ASSERT_EQ(stat((path("tree") + folder).c_str(), &a), 0);
            ASSERT_EQ(stat((copy + folder).c_str(), &b), 0);
            EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec) << folder;
            FSCompatMetadata from, to;
            FSCompatReadMetadata(path("tree") + folder, false, from);
            FSCompatReadMetadata(copy + folder, false, to);
            EXPECT_EQ(to.createDate, from.createDate) << folder;
        }
    }
}

// Whichever road a copy takes, it keeps the source's times to the nanosecond, and it carries a
// metadata record exactly when its source has one.
TEST_F(FileHandlerCopyTest, CopiesKeepTimesToTheNanosecondAndARecordOnlyWhereTheSourceHasOne)
{
    const std::string tree = path("timed");
    ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((tree + "/sub").c_str(), 0750), 0);
    writeFile(tree + "/bare.txt", "no metadata");
    writeFile(tree + "/sub/deep.txt", "no metadata either");
    writeFile(tree + "/described.txt", "with metadata");
    ASSERT_EQ(FSCompatUpdateMetadata(tree + "/described.txt", false,
                                     [](FSCompatMetadata& metadata) {
                                         metadata.hasCreateDate = true;
                                         metadata.createDate = kOldDate - 86400;
                                         const uint32_t codes[2] = {0x41424344, 0x45464748};
                                         std::memcpy(metadata.finderInfo, codes, sizeof codes);
                                     }),
              0);
    const struct timespec times[2] = {{kOldDate, 123456789}, {kOldDate + 60, 987654321}};
    for (const char* item : {"bare.txt", "sub/deep.txt", "described.txt", "sub", ""})
        ASSERT_EQ(utimensat(AT_FDCWD, (tree + "/" + item).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << item;
    ASSERT_EQ(mkdir(path("dest").c_str(), 0755), 0);

    struct Road {
        const char* name;
        std::function<bool(RecordingHandler&, const std::string&)> copy;
    };
    const Road roads[] = {
        {"plain folders",
         [&](RecordingHandler& handler, const std::string& to) {
             return handler.copyFolder(q(tree), q(to), nullptr, nullptr, nullptr, true);
         }},
        {"one platform copy",
         [&](RecordingHandler& handler, const std::string& to) {
             return handler.copyFolder(q(tree), q(to), nullptr, nullptr, nullptr, false);
         }},
        {"file by file",
         [&](RecordingHandler& handler, const std::string& to) {
             return mkdir(to.c_str(), 0755) == 0 && mkdir((to + "/sub").c_str(), 0755) == 0 &&
                    handler.copy(q(tree + "/bare.txt"), q(to + "/bare.txt"), nullptr) &&
                    handler.copy(q(tree + "/sub/deep.txt"), q(to + "/sub/deep.txt"), nullptr) &&
                    handler.copy(q(tree + "/described.txt"), q(to + "/described.txt"), nullptr);
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        const std::string copy = path("dest/") + road.name;
        RecordingHandler handler;
        ASSERT_TRUE(road.copy(handler, copy)) << handler.dump();
        const bool wholeFolder = std::string(road.name) != "file by file";
        for (const char* item : {"bare.txt", "sub/deep.txt", "described.txt", "sub", ""}) {
            if (!wholeFolder && (std::string(item) == "sub" || *item == '\0'))
                continue;
            struct stat from, to;
            ASSERT_EQ(lstat((tree + "/" + item).c_str(), &from), 0);
            ASSERT_EQ(lstat((copy + "/" + item).c_str(), &to), 0) << item;
            EXPECT_EQ(to.st_mtim.tv_sec, from.st_mtim.tv_sec) << item;
            EXPECT_EQ(to.st_mtim.tv_nsec, from.st_mtim.tv_nsec) << item;
        }
        for (const char* bare : {"bare.txt", "sub/deep.txt"})
            EXPECT_LT(lgetxattr((copy + "/" + bare).c_str(), kFSCompatMetadataAttribute, nullptr, 0), 0) << bare;
        FSCompatMetadata from, to;
        FSCompatReadMetadata(tree + "/described.txt", false, from);
        FSCompatReadMetadata(copy + "/described.txt", false, to);
        EXPECT_EQ(to.createDate, from.createDate);
        EXPECT_EQ(std::memcmp(to.finderInfo, from.finderInfo, 8), 0);
    }
}

// At the moment the copy takes the final name, the old destination is still whole and the copy
// is complete under its temporary name.
TEST_F(FileHandlerCopyTest, ReplacesOnlyAfterTheTemporaryIsComplete)
{
    struct Case {
        const char* name;
        bool sourceIsFolder;
        bool targetIsFolder;
    };
    for (const Case& c : {Case{"file over file", false, false}, Case{"folder over folder", true, true},
                          Case{"file over folder", false, true}}) {
        SCOPED_TRACE(c.name);
        const std::string base =
            path(std::string("case-") + (c.sourceIsFolder ? "d" : "f") + (c.targetIsFolder ? "d" : "f"));
        ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
        const std::string source = base + "/source", target = base + "/target";
        const std::string newData = c.sourceIsFolder ? source + "/inner" : source;
        const std::string oldData = c.targetIsFolder ? target + "/inner-old" : target;
        if (c.sourceIsFolder) {
            ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
        }
        if (c.targetIsFolder) {
            ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
        }
        writeFile(newData, "new");
        writeFile(oldData, "old");

        RecordingHandler handler;
        bool checked = false;
        handler.onBeforeFolderChange = [&](const QString& folder) {
            if (folder.toStdString() != base || checked)
                return;  // a change inside the copy being built, or the clearing of the old one
            const std::string temporary = base + "/.~#~target" + (c.sourceIsFolder ? "/inner" : "");
            EXPECT_EQ(readFile(temporary), "new");
            EXPECT_EQ(readFile(oldData), "old");
            checked = true;
        };
        QString outPath;
        ASSERT_TRUE(handler.copy(q(source), q(target), &outPath, nullptr, nullptr)) << handler.dump();
        EXPECT_TRUE(checked);
        EXPECT_EQ(outPath.toStdString(), target);
        EXPECT_EQ(readFile(c.sourceIsFolder ? target + "/inner" : target), "new");
        EXPECT_EQ(namesIn(base), (std::set<std::string>{"source", "target"}));
    }
}

// A complete copy that cannot take its final name gives the item it was to replace back.
TEST_F(FileHandlerCopyTest, ACopyThatCannotTakeItsNameGivesTheOldItemBack)
{
    struct Case {
        const char* name;
        bool sourceIsFolder;
    };
    for (const Case& c : {Case{"folder over folder", true}, Case{"file over folder", false}}) {
        SCOPED_TRACE(c.name);
        const std::string base = path(c.sourceIsFolder ? "folders" : "file-over-folder");
        ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
        if (c.sourceIsFolder) {
            ASSERT_EQ(mkdir((base + "/source").c_str(), 0755), 0);
            writeFile(base + "/source/inner", "new");
        } else {
            writeFile(base + "/source", "new");
        }
        ASSERT_EQ(mkdir((base + "/target").c_str(), 0755), 0);
        writeFile(base + "/target/inner-old", "old");
        RecordingHandler handler;
        // Just before the copy takes its name, something else takes the complete temporary away.
        handler.onBeforeFolderChange = [&](const QString& folder) {
            if (folder.toStdString() == base && exists(base + "/.~#~target")) {
                ASSERT_EQ(rename((base + "/.~#~target").c_str(), (base + "/taken").c_str()), 0);
            }
        };
        EXPECT_FALSE(handler.copy(q(base + "/source"), q(base + "/target"), nullptr));
        EXPECT_EQ(namesIn(base + "/target"), std::set<std::string>{"inner-old"}) << handler.dump();
        EXPECT_EQ(readFile(base + "/target/inner-old"), "old");
        // A folder copy's own private working folder, found again by its identity, goes; a file's
        // complete temporary stays where it was taken.
        const std::set<std::string> left = c.sourceIsFolder ? std::set<std::string>{"source", "target"}
                                                            : std::set<std::string>{"source", "target", "taken"};
        EXPECT_EQ(namesIn(base), left);
    }
}

// A missing source fails the copy, named, whichever operation is asked.
TEST_F(FileHandlerCopyTest, AMissingSourceFailsTheCopyNamed)
{
    RecordingHandler handler;
    EXPECT_FALSE(handler.copy(q(path("missing")), q(path("copy")), nullptr));
    EXPECT_FALSE(handler.copyFile(q(path("missing")), q(path("copy")), nullptr, nullptr, nullptr));
    EXPECT_EQ(handler.count(-2, "File does not exists: " + path("missing")), 2) << handler.dump();
    EXPECT_FALSE(exists(path("copy")));
}

TEST_F(FileHandlerCopyTest, StaleTemporariesAreClearedFirst)
{
    writeFile(path("file"), "fresh");
    writeFile(path(".~#~file-copy"), "stale half copy");
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    writeFile(path("folder/a"), "a");
    ASSERT_EQ(mkdir(path(".~#~folder-copy").c_str(), 0755), 0);
    writeFile(path(".~#~folder-copy/leftover"), "x");
    struct Case {
        const char* source;
        const char* copy;
        const char* info;
    };
    for (const Case& c : {Case{"file", "file-copy", "Temporary 'hidden' file already exists: "},
                          Case{"folder", "folder-copy", "Destination 'hidden' directory already exists: "}}) {
        RecordingHandler handler;
        ASSERT_TRUE(handler.copy(q(path(c.source)), q(path(c.copy)), nullptr)) << handler.dump();
        EXPECT_EQ(handler.count(3, c.info + path(std::string(".~#~") + c.copy)), 1) << handler.dump();
    }
    EXPECT_EQ(readFile(path("file-copy")), "fresh");
    EXPECT_EQ(namesIn(path("folder-copy")), std::set<std::string>{"a"});
    EXPECT_EQ(countWithPrefix(root, ".~#~"), 0);
}

TEST_F(FileHandlerCopyTest, CompanionsFollowTheirItemUnderTheNewName)
{
    writeFile(path("doc"), "doc");
    writeFile(path("._doc"), "doc companion");
    writeFile(path("._lone"), "a companion itself");
    writeFile(path("._._lone"), "must not follow");
    ASSERT_EQ(mkdir(path("out").c_str(), 0755), 0);
    RecordingHandler handler;
    ASSERT_TRUE(handler.copy(q(path("doc")), q(path("out/renamed")), nullptr));
    ASSERT_TRUE(handler.copy(q(path("._lone")), q(path("out/._lone")), nullptr));
    EXPECT_EQ(namesIn(path("out")), (std::set<std::string>{"renamed", "._renamed", "._lone"}));
    EXPECT_EQ(readFile(path("out/._renamed")), "doc companion");
}

TEST_F(FileHandlerCopyTest, AFailureInsideAFolderCopyLeavesTheDestinationUntouched)
{
    ASSERT_EQ(mkdir(path("source").c_str(), 0755), 0);
    for (const char* name : {"a", "b", "c"})
        writeFile(path("source/") + name, name);
    ASSERT_EQ(mkdir(path("dest").c_str(), 0755), 0);
    writeFile(path("dest/old"), "old");

    // The second file's keep-alive refuses: the copy stops in the middle.
    class StopsAtSecond : public RecordingHandler {
    public:
        int seen = 0;
        bool keepAlive(QString&, QFileInfo&, QDir&, QString*, void*) override { return ++seen < 2; }
    } handler;
    EXPECT_FALSE(handler.copyFolder(q(path("source")), q(path("dest")), nullptr, nullptr, nullptr, true));
    EXPECT_EQ(handler.count(-2, "Can't copy file: " + path("source/")), 1) << handler.dump();
    EXPECT_EQ(namesIn(path("dest")), std::set<std::string>{"old"});
    EXPECT_EQ(countWithPrefix(root, ".~#~"), 0);

    // A file the user cannot read fails the copy the same way.
    writeFile(path("source/unreadable"), "root only", 0600);
    ASSERT_EQ(chown(path("source").c_str(), test_support::kNobody, test_support::kNobody), 0);
    ASSERT_EQ(chown(root.c_str(), test_support::kNobody, test_support::kNobody), 0);
    const int status = test_support::RunAsNobody([&] {
        RecordingHandler child;
        const bool copied = child.copyFolder(q(path("source")), q(path("dest")), nullptr, nullptr, nullptr, true);
        return copied ? 1 : child.count(-2, "Can't copy file: " + path("source/unreadable")) == 1 ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(namesIn(path("dest")), std::set<std::string>{"old"});
    EXPECT_EQ(modeOf(path("source/unreadable")), 0600u);
    EXPECT_EQ(countWithPrefix(root, ".~#~"), 0);
}

// A device node an ordinary user may not make again fails the copy, naming it, and leaves nothing:
// no original is ever taken for copied that is not.
TEST_F(FileHandlerCopyTest, ADeviceNodeAnOrdinaryUserCannotMakeFailsTheCopy)
{
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("tree").c_str(), 0755), 0);
    writeFile(path("tree/before"), "before");
    ASSERT_EQ(mknod(path("tree/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ASSERT_EQ(mkdir(path("dest").c_str(), 0755), 0);
    ASSERT_EQ(system(("chown -R nobody:nogroup '" + path("tree") + "' '" + path("dest") + "'").c_str()), 0);
    const int status = test_support::RunAsNobody([&] {
        RecordingHandler handler;
        if (handler.copyFolder(q(path("tree")), q(path("dest/copy")), nullptr, nullptr, nullptr, true))
            return 1;
        return handler.count(-2, "Can't copy file: " + path("tree/null") + ". " + strerror(EPERM)) == 1 ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(namesIn(path("dest")).empty());
}

// A folder copy that fails on a full disk takes its working folder away again, so that the space
// is the user's; nothing stays behind.
TEST_F(FileHandlerCopyTest, AFolderCopyThatFillsTheDiskLeavesNothing)
{
    ASSERT_EQ(mkdir(path("tree").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("tree/sub").c_str(), 0755), 0);
    for (const char* file : {"a.bin", "sub/b.bin", "sub/c.bin"})
        writeFile(path("tree/") + file, std::string(1 << 20, 'x'));
    const std::string small = path("small");
    // A 2 MiB file system of our own.
    const int status = runOnPrivateMount(small, "tmpfs", "size=2m", [&] {
        struct statvfs empty;
        statvfs(small.c_str(), &empty);
        int failures = 0;
        for (bool plain : {false, true}) {
            RecordingHandler handler;
            if (handler.copyFolder(q(path("tree")), q(small + "/copy"), nullptr, nullptr, nullptr, plain))
                failures |= 1;
            struct statvfs now;
            statvfs(small.c_str(), &now);
            failures |= (namesIn(small).empty() ? 0 : 2) | (now.f_bfree == empty.f_bfree ? 0 : 4);
            failures |= handler.count(-2, "Can't remove 'hidden' directory: ") == 0 ? 0 : 8;
        }
        return failures;
    });
    if (status == kNoPrivateMount)
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(status, 0);
}

struct DeepCopy {
    const char* name;
    int levels;
    int unreadableAt;  // the level of a folder the copier may not read; 0 for none
    uid_t owner;       // that folder's
};

void PrintTo(const DeepCopy& deep, std::ostream* out)
{
    *out << deep.name;
}

// Each row takes seconds: the test runner runs them side by side.
class FileHandlerDeepCopyTest : public FileHandlerTest, public ::testing::WithParamInterface<DeepCopy> {};

// Depth costs the copy no stack and a bounded number of descriptors: 20,000 levels copy under a 1
// MiB stack and a limit of 64 open files, where a walk that recursed once a level died between
// 4,000 and 6,000 levels on an 8 MiB stack. A folder it may not read deep down fails the copy,
// naming that folder, and leaves nothing; one of its own is lent the read access, also when the walk
// comes back up to it through "..".
TEST_P(FileHandlerDeepCopyTest, TwentyThousandLevelsCopyUnderASmallStack)
{
    ASSERT_EQ(chown(shm.c_str(), test_support::kNobody, test_support::kNobody), 0);
    const DeepCopy& c = GetParam();
    const std::string tree = shm + "/deep";
    const std::string copy = shm + "/copy";
    std::string unreadable = tree;
    for (int level = 0; level < c.unreadableAt; ++level)
        unreadable += "/d";
    std::string lines;
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    ASSERT_EQ(test_support::RunAsNobody([&] { return makeChain(tree, c.levels) ? 0 : 1; }), 0);
    // A folder of root's that nobody else may read; reached level by level, since its path may be
    // longer than the kernel takes. (A folder of the copier's own it may not read is lent the
    // read access, as every copy of the file handler does.)
    int at = c.unreadableAt > 0 ? open(tree.c_str(), O_RDONLY | O_DIRECTORY) : -1;
    for (int level = 0; at >= 0 && level < c.unreadableAt; ++level) {
        const int inner = openat(at, "d", O_RDONLY | O_DIRECTORY);
        close(at);
        at = inner;
    }
    if (at >= 0) {
        ASSERT_EQ(fchown(at, c.owner, c.owner), 0);
        ASSERT_EQ(fchmod(at, c.owner == 0 ? 0700 : 0300), 0);
        close(at);
    }
    const int status = test_support::RunAsNobody([&] {
        if (!limitStackAndFiles(64))
            return 3;
        DeepTreeHandler handler;
        const bool copied = handler.copyFolder(q(tree), q(copy), nullptr, nullptr, nullptr, true);
        std::string text;
        for (const LogLine& line : handler.lines)
            text += line.message.substr(0, 60) + "|" + std::to_string(line.message.size()) + "\n";
        if (write(pipeEnds[1], text.data(), text.size()) != ssize_t(text.size()))
            return 4;
        return copied ? 0 : 1;
    });
    close(pipeEnds[1]);
    char buffer[4096];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        lines.append(buffer, size_t(got));
    close(pipeEnds[0]);
    if (c.unreadableAt == 0 || c.owner != 0) {
        EXPECT_EQ(status, 0) << lines.substr(0, 300);
        EXPECT_EQ(lines, "");
        EXPECT_EQ(chainDepth(copy), c.levels);
    } else {
        EXPECT_EQ(status, 1);
        // "Can't copy dir: " and the path of the folder it may not read, and why.
        const std::string line = "Can't copy dir: " + unreadable + ". " + strerror(EACCES);
        const std::string expected = line.substr(0, 60) + "|" + std::to_string(line.size()) + "\n";
        EXPECT_EQ(lines, expected) << lines.substr(0, 300);
        EXPECT_EQ(namesIn(shm), std::set<std::string>{"deep"}) << "nothing of the copy is left";
    }
    EXPECT_TRUE(removeChain(tree));
    EXPECT_TRUE(!exists(copy) || removeChain(copy));
}

INSTANTIATE_TEST_SUITE_P(Depths, FileHandlerDeepCopyTest,
                         ::testing::Values(DeepCopy{"Whole", 20000, 0, 0},
                                           DeepCopy{"RootsUnreadableDeepDown", 3000, 2500, 0},
                                           DeepCopy{"ItsOwnUnreadableDeepDown", 3000, 2500, test_support::kNobody}),
                         [](const ::testing::TestParamInfo<DeepCopy>& info) { return std::string(info.param.name); });

// A copier that has an item swapped for another under its freed number just before the item of
// one name is copied: `swap`, given the folder the item's copy goes to, tells what that came to.
class SwapsAtAName : public RecordingHandler {
public:
    explicit SwapsAtAName(QString at) : at_(std::move(at)) {}
    std::function<Regained(const QDir&)> swap;
    std::optional<Regained> swapped;  // none while the walk has not come to the name
    bool keepAlive(QString& name, QFileInfo& info, QDir& folder, QString* text, void* context) override
    {
        if (name == at_)
            swapped = swap(folder);
        return RecordingHandler::keepAlive(name, info, folder, text, context);
    }

private:
    QString at_;
};

// Onto a file system that keeps neither birth times nor file handles (ramfs), no copy can be told
// from one made later under its numbers: a second name is never linked there, but copied from its
// source as a file of its own, and the log says so.
TEST_F(FileHandlerCopyTest, ASecondNameWhereNoItemCanBeToldApartIsCopiedOnItsOwn)
{
    const std::string tree = path("tree");
    ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((tree + "/sub").c_str(), 0755), 0);
    writeFile(tree + "/a", "one file");
    ASSERT_EQ(link((tree + "/a").c_str(), (tree + "/sub/b").c_str()), 0);
    const std::string bare = path("bare");
    const int status = runOnPrivateMount(bare, "ramfs", nullptr, [&] {
        RecordingHandler handler;
        const std::string copy = bare + "/copy";
        if (!handler.copyFolder(q(tree), q(copy), nullptr, nullptr, nullptr, true))
            return 1;
        struct stat a, b;
        if (lstat((copy + "/a").c_str(), &a) != 0 || lstat((copy + "/sub/b").c_str(), &b) != 0 || a.st_nlink != 1 ||
            b.st_nlink != 1 || readFile(copy + "/sub/b") != "one file")
            return 2;
        return handler.count(-1, "Copied without its hard link: " + tree + "/sub/b") == 1 ? 0 : 3;
    });
    if (status == kNoPrivateMount)
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(status, 0);
}

// What a row's last attempt came to: the walk came to the name and every item of the swap was made;
// a row no attempt could set up is added to `neverSetUp`, for the test to skip with.
void noteSwap(const std::optional<Regained>& regained, const char* row, std::string& neverSetUp)
{
    ASSERT_TRUE(regained.has_value()) << "the walk never came to the name";
    ASSERT_NE(*regained, Regained::Failed);
    if (*regained == Regained::No)
        neverSetUp += std::string(" ") + row;
}

// A walk deeper than the folders it keeps open comes back up to the folders above through "..":
// when a folder up there, in the source or in the copy, was swapped meanwhile for another under
// its freed inode number (its folder below moved into the new one), the copy fails instead of
// going on in, or giving the copy the metadata of, a folder it never listed.
TEST_F(FileHandlerCopyTest, AFolderAboveADeepWalkSwappedUnderItsNumberFailsTheCopy)
{
    constexpr int kLevels = 40;  // more than the walk keeps open
    enum class Side { Source, Copy };
    test_support::PlaceFoldersApart(root);
    std::string neverSetUp;
    for (const Side side : {Side::Source, Side::Copy}) {
        const char* const row = side == Side::Source ? "the source's folder" : "the copy's folder";
        SCOPED_TRACE(row);
        std::optional<Regained> regained = Regained::No;
        for (int attempt = 0; attempt < test_support::kSetUpAttempts && regained == Regained::No; ++attempt) {
            const std::string tree =
                path((side == Side::Source ? "source-side-" : "copy-side-") + std::to_string(attempt));
            std::string bottom = tree + "/P";
            ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
            ASSERT_EQ(mkdir(bottom.c_str(), 0755), 0);
            for (int level = 0; level < kLevels; ++level) {
                bottom += "/d";
                ASSERT_EQ(mkdir(bottom.c_str(), 0755), 0);
            }
            writeFile(bottom + "/bottom", "deep down");
            SwapsAtAName copier("bottom");
            copier.swap = [&](const QDir& folder) {
                std::string above = side == Side::Source ? tree : folder.absolutePath().toStdString();
                if (side == Side::Copy)
                    above.resize(above.size() - 2 * kLevels - 2);  // less "/P" and every "/d"
                const std::string swapped = above + "/P";
                struct stat was;
                if (lstat(swapped.c_str(), &was) != 0 ||
                    rename((swapped + "/d").c_str(), (above + "/d-moved").c_str()) != 0 || rmdir(swapped.c_str()) != 0)
                    return Regained::Failed;
                const Regained made = test_support::MakeFolderUnderNumber(swapped, was.st_ino);
                if (made != Regained::Yes)
                    return made;
                return setxattr(swapped.c_str(), "user.never-listed", "x", 1, 0) == 0 &&
                               rename((above + "/d-moved").c_str(), (swapped + "/d").c_str()) == 0
                           ? Regained::Yes
                           : Regained::Failed;
            };
            const std::string copy = tree + "-copy";
            const size_t descriptors = namesIn("/proc/self/fd").size();
            const bool copied = copier.copyFolder(q(tree), q(copy), nullptr, nullptr, nullptr, true);
            regained = copier.swapped;
            if (regained == Regained::Yes) {
                EXPECT_FALSE(copied);
                EXPECT_FALSE(exists(copy));
                EXPECT_EQ(namesIn("/proc/self/fd").size(), descriptors) << "a descriptor left open";
            }
        }
        noteSwap(regained, row, neverSetUp);
    }
    if (!neverSetUp.empty())
        GTEST_SKIP() << test_support::kNeverRegained << ":" << neverSetUp;
}

// Runs `body` as a second local user of this test's own; its result, or 250 when it cannot.
int asSecondUser(const std::function<int()>& body)
{
    constexpr uid_t kOther = test_support::kNobody - 1;
    return test_support::RunInChild([&] {
        if (setgroups(0, nullptr) != 0 || setgid(kOther) != 0 || setuid(kOther) != 0)
            return 250;
        return body();
    });
}

// A second user who may write a folder inside the tree swaps a folder for a link to a root-only
// folder while the copy is inside it. Every item is taken from the folder the walk opened: nothing
// of the root-only folder reaches the copy, where anybody could read it.
TEST_F(FileHandlerCopyTest, AWalkedFolderSwappedForALinkIsNotFollowed)
{
    constexpr uid_t kOther = test_support::kNobody - 1;
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    const std::string secret = path("root-only");
    ASSERT_EQ(mkdir(secret.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((secret + "/inner").c_str(), 0755), 0);
    for (int file = 0; file < 40; ++file)
        writeFile(secret + "/inner/secret-" + std::to_string(file), "root's own", 0644);
    const std::string tree = path("tree");
    ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((tree + "/share").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((tree + "/share/sub").c_str(), 0755), 0);
    writeFile(tree + "/share/sub/a-file", "theirs");
    ASSERT_EQ(mkdir((tree + "/share/sub/inner").c_str(), 0755), 0);
    writeFile(tree + "/share/sub/inner/their-file", "theirs");
    // Attributes once sent an item the path-based way.
    ASSERT_EQ(lsetxattr((tree + "/share/sub/inner").c_str(), "user.note", "x", 1, 0), 0);
    ASSERT_EQ(system(("chown -R " + std::to_string(kOther) + " '" + tree + "/share'").c_str()), 0);

    int swapped = -1;
    class SwapsAtAFile : public RecordingHandler {
    public:
        std::function<void()> atFile;
        bool keepAlive(QString& name, QFileInfo& info, QDir& folder, QString* text, void* context) override
        {
            if (name == "a-file" && atFile)
                atFile();
            return RecordingHandler::keepAlive(name, info, folder, text, context);
        }
    } copier;
    copier.atFile = [&] {
        swapped = asSecondUser([&] {
            const std::string sub = tree + "/share/sub";
            return rename(sub.c_str(), (tree + "/share/moved").c_str()) == 0 &&
                           symlink(secret.c_str(), sub.c_str()) == 0
                       ? 0
                       : 1;
        });
    };
    const std::string copy = path("copy");
    const bool copied = copier.copyFolder(q(tree), q(copy), nullptr, nullptr, nullptr, true);
    EXPECT_EQ(swapped, 0);
    EXPECT_TRUE(copied) << copier.dump();
    EXPECT_EQ(namesIn(copy + "/share/sub/inner"), std::set<std::string>{"their-file"});
    const int leaked = system(("test -z \"$(find '" + copy + "' -name 'secret-*')\"").c_str());
    EXPECT_EQ(leaked, 0) << "a file of the root-only folder reached the copy";
}

// In a new root that others can write (0777, no sticky bit), a second user swaps the working
// folder for one of their own while it fills. The copy checks, before and after it names the
// folder, that the name leads to its own folder: theirs is never installed, the copy fails, and its
// own working folder, moved away, goes.
TEST_F(FileHandlerCopyTest, AWorkingFolderSwappedByAnotherUserIsNeverInstalled)
{
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    const std::string open = path("open");
    ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    const std::string tree = path("tree");
    ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
    for (const char* file : {"a", "b", "c"})
        writeFile(tree + "/" + file, std::string("root's ") + file, 0600);
    class SwapsTheWorkingFolder : public RecordingHandler {
    public:
        std::function<void()> atFirstFile;
        bool keepAlive(QString& name, QFileInfo& info, QDir& folder, QString* text, void* context) override
        {
            if (atFirstFile) {
                atFirstFile();
                atFirstFile = nullptr;
            }
            return RecordingHandler::keepAlive(name, info, folder, text, context);
        }
    } copier;
    int swapped = -1;
    copier.atFirstFile = [&] {
        swapped = asSecondUser([&] {
            const std::string working = open + "/.~#~copy";
            if (rename(working.c_str(), (open + "/stolen").c_str()) != 0 || mkdir(working.c_str(), 0777) != 0)
                return 1;
            writeFile(working + "/planted", "theirs", 0666);
            return 0;
        });
    };
    EXPECT_FALSE(copier.copyFolder(q(tree), q(open + "/copy"), nullptr, nullptr, nullptr, true));
    EXPECT_EQ(swapped, 0);
    EXPECT_FALSE(exists(open + "/copy"));
    EXPECT_EQ(copier.count(-2, "The hidden working folder was replaced: "), 1) << copier.dump();
    // Theirs stays theirs; the copy's own, found by its identity, is gone.
    EXPECT_EQ(namesIn(open), std::set<std::string>{".~#~copy"});
    EXPECT_EQ(readFile(open + "/.~#~copy/planted"), "theirs");
}

// A working folder that cannot be taken away is reported, and only the copy's own folder is tried.
TEST_F(FileHandlerCopyTest, AWorkingFolderThatStaysIsReported)
{
    ASSERT_EQ(mkdir(path("tree").c_str(), 0755), 0);
    for (const char* file : {"a", "b", "c"})
        writeFile(path("tree/") + file, file);
    // The second file's keep-alive leaves an item that cannot be removed and stops the copy.
    class LeavesAStone : public RecordingHandler {
    public:
        bool keepAlive(QString&, QFileInfo&, QDir& folder, QString*, void*) override
        {
            if (++seen < 2)
                return true;
            stone = folder.absoluteFilePath("stone").toStdString();
            writeFile(stone, "stone");
            immutable = setImmutable(stone, true);
            return false;
        }
        int seen = 0;
        std::string stone;
        bool immutable = false;
    } handler;
    EXPECT_FALSE(handler.copyFolder(q(path("tree")), q(path("copy")), nullptr, nullptr, nullptr, true));
    if (!handler.immutable)
        GTEST_SKIP() << "the file system here does not keep the immutable flag";
    immutable.push_back(handler.stone);
    EXPECT_EQ(handler.count(-2, "Can't remove 'hidden' directory: " + path(".~#~copy")), 1) << handler.dump();
    EXPECT_FALSE(exists(path("copy")));
    EXPECT_FALSE(exists(path(".~#~copy")));
}

// A file with two names, "a" and "s1/s2/b", whose copy of "a" is made first; before the walk
// reaches "b", the item under one of the numbers the link would go by is swapped for another that
// ext4 gives the freed number. The second name goes only to the very item it names: where the first
// copy was swapped, "b" is copied from its source as a file of its own and the log says so; where
// both source names were swapped for a new file with names "b" and "c", those two are one file of
// their own, apart from the copy of "a".
TEST_F(FileHandlerCopyTest, ASecondNameIsLinkedOnlyToTheCopyOfItsOwnFile)
{
    enum class Swap { TheFirstCopy, TheSource };
    test_support::PlaceFoldersApart(root);
    std::string neverSetUp;
    for (const Swap swap : {Swap::TheFirstCopy, Swap::TheSource}) {
        const char* const row = swap == Swap::TheFirstCopy ? "the first copy swapped" : "the source swapped";
        SCOPED_TRACE(row);
        std::optional<Regained> regained = Regained::No;
        for (int attempt = 0; attempt < test_support::kSetUpAttempts && regained == Regained::No; ++attempt) {
            const std::string tree =
                path((swap == Swap::TheFirstCopy ? "copy-swapped-" : "source-swapped-") + std::to_string(attempt));
            ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
            ASSERT_EQ(mkdir((tree + "/s1").c_str(), 0755), 0);
            ASSERT_EQ(mkdir((tree + "/s1/s2").c_str(), 0755), 0);
            writeFile(tree + "/a", "one file");
            ASSERT_EQ(link((tree + "/a").c_str(), (tree + "/s1/s2/b").c_str()), 0);
            writeFile(tree + "/s1/t", "copied after a, before s2");
            SwapsAtAName copier("t");
            copier.swap = [&](const QDir& folder) {
                struct stat was;
                const std::string item =
                    swap == Swap::TheFirstCopy ? folder.absoluteFilePath("../a").toStdString() : tree + "/a";
                if (lstat(item.c_str(), &was) != 0 || unlink(item.c_str()) != 0)
                    return Regained::Failed;
                if (swap == Swap::TheFirstCopy)
                    return test_support::MakeFileUnderNumber(item, was.st_ino, "another file");
                const std::string b = tree + "/s1/s2/b";
                if (unlink(b.c_str()) != 0)
                    return Regained::Failed;
                const Regained made = test_support::MakeFileUnderNumber(b, was.st_ino, "a new file");
                if (made != Regained::Yes)
                    return made;
                return link(b.c_str(), (tree + "/s1/s2/c").c_str()) == 0 ? Regained::Yes : Regained::Failed;
            };
            const std::string copy = tree + "-copy";
            const bool copied = copier.copyFolder(q(tree), q(copy), nullptr, nullptr, nullptr, true);
            regained = copier.swapped;
            if (regained != Regained::Yes)
                continue;
            ASSERT_TRUE(copied) << copier.dump();
            struct stat a, b;
            ASSERT_EQ(lstat((copy + "/a").c_str(), &a), 0);
            ASSERT_EQ(lstat((copy + "/s1/s2/b").c_str(), &b), 0);
            EXPECT_NE(a.st_ino, b.st_ino);
            if (swap == Swap::TheFirstCopy) {
                EXPECT_EQ(readFile(copy + "/a"), "another file");
                EXPECT_EQ(readFile(copy + "/s1/s2/b"), "one file");
                EXPECT_EQ(copier.count(-1, "Copied without its hard link: " + tree + "/s1/s2/b"), 1) << copier.dump();
            } else {
                struct stat c;
                ASSERT_EQ(lstat((copy + "/s1/s2/c").c_str(), &c), 0);
                EXPECT_EQ(readFile(copy + "/a"), "one file");
                EXPECT_EQ(readFile(copy + "/s1/s2/b"), "a new file");
                EXPECT_EQ(b.st_ino, c.st_ino);
                EXPECT_EQ(copier.count(-1, "Copied without"), 0) << copier.dump();
            }
        }
        noteSwap(regained, row, neverSetUp);
    }
    if (!neverSetUp.empty())
        GTEST_SKIP() << test_support::kNeverRegained << ":" << neverSetUp;
}

TEST_F(FileHandlerCopyTest, CopiesThatWouldLoseOrLoopAreRefused)
{
    buildTree(path("tree"));
    ASSERT_EQ(symlink(path("tree").c_str(), path("alias-of-tree").c_str()), 0);
    ASSERT_EQ(mkfifo(path("tree/fifo").c_str(), 0644), 0);
    writeFile(path("target"), "the only data");
    ASSERT_EQ(symlink("target", path("link-to-target").c_str()), 0);
    const std::set<std::string> treeNames = namesIn(path("tree"));
    struct Case {
        std::string source;
        std::string destination;
        std::string message;
    };
    const Case cases[] = {
        {path("tree"), path("tree/sub/copy"), "Can't copy a folder into itself: "},
        {path("tree"), path("alias-of-tree/copy"), "Can't copy a folder into itself: "},
        {path("link-to-target"), path("target"), "Can't copy file onto itself: "},
        {path("missing"), path("copy-of-missing"), "File does not exists: "},
        // Replacing the folder that holds the source would take the source and its siblings.
        {path("tree/sub"), path("tree"), "Can't copy a folder onto a folder that holds it: "},
        {path("tree/sub/deep/file.bin"), path("tree"), "Can't copy file onto a folder that holds it: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.destination);
        RecordingHandler handler;
        const bool existed = exists(c.destination);
        EXPECT_FALSE(handler.copy(q(c.source), q(c.destination), nullptr));
        EXPECT_EQ(handler.count(-2, c.message), 1) << handler.dump();
        EXPECT_EQ(exists(c.destination), existed);
    }
    EXPECT_EQ(readFile(path("target")), "the only data");
    EXPECT_FALSE(exists(path("tree/sub/.~#~copy")));
    EXPECT_EQ(namesIn(path("tree")), treeNames);
    EXPECT_EQ(readFile(path("tree/sub/deep/file.bin")), std::string("\0\1\2binary", 9));
    EXPECT_EQ(countWithPrefix(root, ".~#~"), 0);

    // A FIFO is made anew, in a tree and on its own, and never opened.
    RecordingHandler handler;
    ASSERT_TRUE(handler.copyFolder(q(path("tree")), q(path("tree-copy")), nullptr, nullptr, nullptr, true))
        << handler.dump();
    ASSERT_TRUE(handler.copy(q(path("tree/fifo")), q(path("fifo-copy")), nullptr)) << handler.dump();
    for (const char* copy : {"tree-copy/fifo", "fifo-copy"}) {
        struct stat st;
        ASSERT_EQ(lstat(path(copy).c_str(), &st), 0) << copy;
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << copy;
        EXPECT_EQ(st.st_mode & 07777, 0644u) << copy;
    }
}

TEST_F(FileHandlerCopyTest, HooksDecideAndReceiveTheResolvedContext)
{
    writeFile(path("file"), "data");
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    int mine = 0, given = 0;
    struct Case {
        void* handlerContext;
        void* argument;
        void* expected;
    };
    for (const Case& c : {Case{nullptr, nullptr, nullptr}, Case{&mine, nullptr, &mine}, Case{&mine, &given, &given},
                          Case{nullptr, &given, &given}}) {
        RecordingHandler handler;
        handler.setContext(c.handlerContext);
        ASSERT_TRUE(handler.copy(q(path("file")), q(path("copy")), c.argument));
        ASSERT_EQ(handler.hookContexts.size(), 1u);
        EXPECT_EQ(handler.hookContexts[0], c.expected);
    }

    RecordingHandler refusing;
    refusing.keepAliveResult = false;
    refusing.folderCopyResult = false;
    EXPECT_FALSE(refusing.copy(q(path("file")), q(path("refused")), nullptr));
    EXPECT_FALSE(refusing.copy(q(path("folder")), q(path("refused")), nullptr));
    EXPECT_TRUE(refusing.lines.empty()) << refusing.dump();
    EXPECT_FALSE(exists(path("refused")));

    RecordingHandler renaming;
    renaming.renameInKeepAlive = "chosen";
    QString outPath;
    ASSERT_TRUE(renaming.copy(q(path("file")), q(path("asked")), &outPath, nullptr, nullptr));
    EXPECT_EQ(outPath.toStdString(), path("chosen"));
    EXPECT_EQ(readFile(path("chosen")), "data");
    EXPECT_FALSE(exists(path("asked")));
}

// The owner's missing read bit is lent for the copy only: neither side keeps it.
TEST_F(FileHandlerCopyTest, PermissionsAreKeptAndNeverWidened)
{
    ASSERT_EQ(chown(root.c_str(), test_support::kNobody, test_support::kNobody), 0);
    writeFile(path("write-only"), "data", 0200);
    ASSERT_EQ(chown(path("write-only").c_str(), test_support::kNobody, test_support::kNobody), 0);
    const int status = test_support::RunAsNobody([&] {
        RecordingHandler handler;
        return handler.copy(q(path("write-only")), q(path("copy")), nullptr) ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(path("copy")), "data");
    EXPECT_EQ(modeOf(path("write-only")), 0200u);
    EXPECT_EQ(modeOf(path("copy")), 0200u);
}

// While a copy of private files is under way, a second local user opens nothing it has made: the
// copy stands still at each read of a source while that user tries every item in the destination.
// The finished copy has the source's modes.
TEST_F(FileHandlerCopyTest, CopiesInProgressAreOwnerOnly)
{
    if (!files_test::ReadPause().Available())
        GTEST_SKIP() << "no read permission events here";
    const mode_t mask = umask(022);
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    const std::string data(1 << 20, 'p');
    ASSERT_EQ(mkdir(path("tree").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("tree/sub").c_str(), 0755), 0);
    const std::vector<std::string> files = {"plain.bin", "forked.bin", "tree/plain.bin", "tree/sub/forked.bin"};
    for (const std::string& file : files) {
        writeFile(path(file), data, 0600);
        if (file.find("forked") != std::string::npos) {
            ASSERT_EQ(FSCompatWriteAttribute(path(file), false, kFSCompatResourceForkAttribute, kForkBytes), 0);
        }
    }
    enum Route { Copy, PlainFolders, PlatformOnly };
    struct Case {
        const char* name;
        const char* source;
        Route route;
    };
    const Case cases[] = {
        {"a file", "plain.bin", Copy},
        {"a file with a resource fork", "forked.bin", Copy},
        {"a tree", "tree", Copy},
        {"a tree with plain folders", "tree", PlainFolders},
        {"a tree by the file layer alone", "tree", PlatformOnly},
    };
    int round = 0;
    // The working folder of the plain-folder copy holds its items owner-only under their own names,
    // whatever the umask.
    std::vector<std::pair<Case, mode_t>> runs;
    for (const Case& c : cases)
        runs.emplace_back(c, mode_t(022));
    for (const mode_t other : {mode_t(0), mode_t(0002), mode_t(0077)})
        runs.emplace_back(cases[3], other);
    for (const auto& [c, runMask] : runs) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE("umask " + std::to_string(runMask));
        umask(runMask);
        const std::string destination = path("dest" + std::to_string(round++));
        ASSERT_EQ(mkdir(destination.c_str(), 0755), 0);
        const std::string copy = destination + "/" + c.source;
        files_test::ReadPause pause;
        for (const std::string& file : files)
            ASSERT_TRUE(pause.Mark(path(file))) << file;
        int pausesWithTemporaries = 0, opened = 0;
        const int status = pause.Run(
            [&] {
                RecordingHandler handler;
                QString error;
                const QString from = q(path(c.source));
                const bool copied = c.route == Copy ? handler.copy(from, q(copy), nullptr)
                                    : c.route == PlainFolders
                                        ? handler.copyFolder(from, q(copy), nullptr, nullptr, nullptr, true)
                                        : AppleFiles::copyFile(from, q(destination), c.source, &error);
                return copied ? 0 : 1;
            },
            [&] {
                pausesWithTemporaries += files_test::HiddenNamesBelow(destination) > 0;
                opened += files_test::OpenableByAnotherUser(destination);
            });
        EXPECT_EQ(status, 0);
        EXPECT_GT(pausesWithTemporaries, 0);
        EXPECT_EQ(opened, 0);
        for (const std::string& file : files) {
            if (file.compare(0, strlen(c.source), c.source) != 0)
                continue;
            EXPECT_TRUE(readFile(destination + "/" + file) == data) << file;
            EXPECT_EQ(modeOf(destination + "/" + file), 0600u) << file;
        }
        EXPECT_EQ(modeOf(copy), modeOf(path(c.source)));
        EXPECT_EQ(namesIn(destination), std::set<std::string>{c.source});
    }
    umask(mask);
}

}  // namespace
}  // namespace filehandler_test
