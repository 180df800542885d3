// Moves and renames: on one volume and across file systems onto existing targets, the same item
// reached through links, failed moves that give the target back, prefixes and the no-replace rename.

#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <tuple>
#include <utility>

#include "compat/macos/FileOperationCompat.h"
#include "tests/support/ChildProcess.h"
#include "FileHandlerFixture.h"
#include "SourceChanges.h"

namespace filehandler_test {
namespace {

using FileHandlerMoveTest = FileHandlerTest;

TEST_F(FileHandlerMoveTest, ReplacesAnExistingTargetOnlyOnceTheItemIsInPlace)
{
    struct Case {
        const char* name;
        bool folder;
        bool acrossVolumes;
        bool copyAcrossVolumes;
    };
    const Case cases[] = {
        {"file on one volume", false, false, false},     {"folder on one volume", true, false, false},
        {"file across by platform", false, true, false}, {"folder across by platform", true, true, false},
        {"file across by copy", false, true, true},      {"folder across by copy", true, true, true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string from = path("from" + std::to_string(round));
        const std::string to = (c.acrossVolumes ? shm : root) + "/to" + std::to_string(round++);
        ASSERT_EQ(mkdir(from.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(to.c_str(), 0755), 0);
        const std::string source = from + "/item", target = to + "/item";
        if (c.folder) {
            ASSERT_EQ(mkdir(source.c_str(), 0750), 0);
            writeFile(source + "/inner", "new");
            ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
            writeFile(target + "/inner-old", "old");
        } else {
            writeFile(source, "new", 0640);
            writeFile(target, "old");
        }
        writeFile(from + "/._item", "companion");

        RecordingHandler handler;
        bool oldTargetKept = true;
        int changes = 0;
        handler.onBeforeFolderChange = [&](const QString&) {
            // Just before the move the old target still exists in full, set aside beside its place.
            if (!c.copyAcrossVolumes && changes++ == 0)
                oldTargetKept = countWithPrefix(to, ".~#~_del_") == 1;
        };
        QString outPath;
        ASSERT_TRUE(handler.rename(q(source), q(target), &outPath, nullptr, true, nullptr, c.copyAcrossVolumes))
            << handler.dump();
        EXPECT_TRUE(oldTargetKept);
        EXPECT_EQ(outPath.toStdString(), target);
        EXPECT_EQ(readFile(c.folder ? target + "/inner" : target), "new");
        EXPECT_EQ(modeOf(target), c.folder ? 0750u : 0640u);
        EXPECT_EQ(namesIn(to), (std::set<std::string>{"item", "._item"}));
        EXPECT_EQ(readFile(to + "/._item"), "companion");
        EXPECT_TRUE(namesIn(from).empty());
        EXPECT_TRUE(handler.waits.empty()) << handler.dump();
    }
}

TEST_F(FileHandlerMoveTest, TheSameItemIsNeverRemovedAsItsOwnTarget)
{
    writeFile(path("data"), "the only data");
    ASSERT_EQ(symlink("data", path("link").c_str()), 0);
    ASSERT_EQ(link(path("data").c_str(), path("hard").c_str()), 0);
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    writeFile(path("folder/inner"), "inner");
    ASSERT_EQ(symlink("folder", path("folder-link").c_str()), 0);
    struct Case {
        const char* source;
        const char* target;
        bool result;
    };
    const Case cases[] = {
        {"data", "data", true},  {"data", "link", false},          {"link", "data", false},
        {"data", "hard", false}, {"folder", "folder-link", false}, {"folder", "folder", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.target);
        RecordingHandler handler;
        EXPECT_EQ(handler.rename(q(path(c.source)), q(path(c.target)), true, nullptr, false), c.result)
            << handler.dump();
        if (!c.result) {
            EXPECT_EQ(handler.count(-2, "The destination is as it was: " + path(c.target)), 1) << handler.dump();
        }
        EXPECT_EQ(readFile(path("data")), "the only data");
        EXPECT_EQ(readFile(path("hard")), "the only data");
        EXPECT_EQ(linkText(path("link")), "data");
        EXPECT_EQ(readFile(path("folder/inner")), "inner");
        EXPECT_EQ(countWithPrefix(root, ".~#~"), 0);
        EXPECT_TRUE(handler.waits.empty());
    }
}

// A move that cannot happen gives the set-aside target back after its 20 attempts.
TEST_F(FileHandlerMoveTest, AFailedMoveGivesTheTargetBack)
{
    ASSERT_EQ(mkdir(path("outer").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("outer/inside").c_str(), 0755), 0);
    writeFile(path("outer/inside/target"), "old target");
    struct Case {
        std::string source;
        std::string target;
        const char* retry;
        const char* final;
        int waits;
    };
    const Case cases[] = {
        // A folder cannot move into itself.
        {path("outer"), path("outer/inside/target"),
         "Failed to rename folder. Will try again after an interval. ( Attempt number ",
         "Can't create destination folder: ", 20},
    };
    for (const Case& c : cases) {
        RecordingHandler handler;
        EXPECT_FALSE(handler.rename(q(c.source), q(c.target), true, nullptr, false));
        EXPECT_EQ(handler.waits, std::vector<int>(c.waits, 1000));
        for (int attempt = 0; attempt < c.waits; ++attempt)
            EXPECT_EQ(handler.count(-2, c.retry + std::to_string(attempt) + ") : " + c.source + "."), 1);
        EXPECT_EQ(handler.count(-2, c.final), 1) << handler.dump();
    }
    EXPECT_EQ(readFile(path("outer/inside/target")), "old target");
    EXPECT_EQ(countWithPrefix(path("outer/inside"), ".~#~"), 0);
}

TEST_F(FileHandlerMoveTest, AcrossVolumesAFailedSourceRemovalTakesTheCopyBack)
{
    ASSERT_EQ(mkdir(path("frozen").c_str(), 0755), 0);
    writeFile(path("frozen/file"), "stays");
    if (!makeImmutable(path("frozen")))
        GTEST_SKIP() << "the file system here does not keep the immutable flag";
    RecordingHandler handler;
    EXPECT_FALSE(handler.rename(q(path("frozen/file")), q(shm + "/file"), true, nullptr, true));
    EXPECT_EQ(handler.count(-2, "Failed to remove file: " + path("frozen/file")), 2) << handler.dump();
    EXPECT_EQ(readFile(path("frozen/file")), "stays");
    EXPECT_TRUE(namesIn(shm).empty());
}

// A failed move whose target is back as it was, but beside which a hidden part of a copy stays, does
// not say the destination is as it was.
TEST_F(FileHandlerMoveTest, AcrossVolumesAFailedMoveBesideAPartOfACopySaysTheDestinationMayHaveChanged)
{
    ASSERT_EQ(mkdir(path("frozen").c_str(), 0755), 0);
    writeFile(path("frozen/file"), "stays");
    if (!makeImmutable(path("frozen")))
        GTEST_SKIP() << "the file system here does not keep the immutable flag";
    for (const char* leftover : {".~#~leftover", ".~mv-leftover"}) {
        writeFile(shm + "/" + leftover, "part of a copy");
        for (const bool byCopy : {true, false}) {
            SCOPED_TRACE(std::string(leftover) + (byCopy ? " by copy" : " by the platform"));
            RecordingHandler handler;
            EXPECT_FALSE(handler.rename(q(path("frozen/file")), q(shm + "/file"), true, nullptr, byCopy));
            EXPECT_EQ(handler.count(-2, "The destination may not be as it was: " + shm + "/file"), 1) << handler.dump();
            EXPECT_EQ(namesIn(shm), std::set<std::string>{leftover});
        }
        ASSERT_EQ(unlink((shm + "/" + leftover).c_str()), 0);
    }
    ASSERT_TRUE(setImmutable(path("frozen"), false));
}

// Across volumes by copy, a folder whose removal left part of it fails the move: what stayed is back
// under the folder's name, and the copy, which holds what went, stays.
TEST_F(FileHandlerMoveTest, AcrossVolumesAFolderLeftInPartFailsTheMoveAndKeepsItsName)
{
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    writeFile(path("folder/goes"), "goes");
    writeFile(path("folder/stays"), "stays");
    if (!makeImmutable(path("folder/stays")))
        GTEST_SKIP() << "the file system here does not keep the immutable flag";
    RecordingHandler handler;
    EXPECT_FALSE(handler.rename(q(path("folder")), q(shm + "/folder"), true, nullptr, true));
    EXPECT_EQ(handler.count(-2, "Failed to rename folder: " + path("folder")), 1) << handler.dump();
    EXPECT_EQ(namesIn(root), std::set<std::string>{"folder"});
    EXPECT_EQ(namesIn(path("folder")), std::set<std::string>{"stays"});
    EXPECT_EQ(readFile(shm + "/folder/goes"), "goes");
    EXPECT_EQ(readFile(shm + "/folder/stays"), "stays");
}

// Across file systems by copy, a source the user may not remove fails the move whole: the copy
// goes again and the target it was to replace, file or folder with its companion, is back as it was.
TEST_F(FileHandlerMoveTest, AcrossVolumesAFailedMoveKeepsTheTarget)
{
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("locked").c_str(), 0755), 0);
    writeFile(path("locked/file"), "new");
    writeFile(path("locked/._file"), "new companion");
    ASSERT_EQ(mkdir(path("locked/folder").c_str(), 0755), 0);
    writeFile(path("locked/folder/inner"), "new");
    writeFile(shm + "/file", "old");
    writeFile(shm + "/._file", "old companion");
    ASSERT_EQ(mkdir((shm + "/folder").c_str(), 0755), 0);
    writeFile(shm + "/folder/inner-old", "old");
    ASSERT_EQ(std::system(("chown -R nobody:nogroup '" + shm + "'").c_str()), 0);
    struct Case {
        const char* name;
        const char* failure;
    };
    for (const Case& c : {Case{"file", "Failed to remove file: "}, Case{"folder", "Failed to rename folder: "}}) {
        SCOPED_TRACE(c.name);
        const std::string source = path(std::string("locked/") + c.name), target = shm + "/" + c.name;
        const int status = test_support::RunAsNobody([&] {
            RecordingHandler handler;
            if (handler.rename(q(source), q(target), true, nullptr, true))
                return 1;
            return handler.count(-2, c.failure + source) > 0 ? 0 : 2;
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(namesIn(shm), (std::set<std::string>{"file", "._file", "folder"}));
        EXPECT_EQ(readFile(shm + "/file"), "old");
        EXPECT_EQ(readFile(shm + "/._file"), "old companion");
        EXPECT_EQ(namesIn(shm + "/folder"), std::set<std::string>{"inner-old"});
        EXPECT_EQ(readFile(path("locked/file")), "new");
        EXPECT_EQ(readFile(path("locked/folder/inner")), "new");
    }
}

// A move that reports success but leaves the source where it was (a layer that copied instead)
// removes the source it left behind.
TEST_F(FileHandlerMoveTest, ASourceLeftBehindBySuccessIsRemoved)
{
    class CopiesInstead : public RecordingHandler {
    public:
        bool renameFile(const QString& source, const QString& destination, QString* outPath, QString* hookText,
                        void* context, bool) override
        {
            return copy(source, destination, outPath, hookText, context);
        }
    } handler;
    writeFile(path("source"), "data");
    QString outPath;
    EXPECT_TRUE(handler.rename(q(path("source")), q(path("moved")), &outPath, nullptr, true, nullptr, false));
    EXPECT_EQ(handler.count(-2, "File still exists after successful renaming: " + path("source")), 1) << handler.dump();
    EXPECT_EQ(namesIn(root), std::set<std::string>{"moved"});
    EXPECT_EQ(readFile(path("moved")), "data");
}

// A move across volumes, by either road, keeps no descriptor of what it held open once it is done
// (the first may keep the mount table open for the others).
TEST_F(FileHandlerMoveTest, AcrossVolumesAMoveKeepsNoDescriptorOpen)
{
    size_t descriptors = 0;
    for (const int round : {0, 1, 2}) {
        const bool byCopy = round == 2;
        const std::string source = path("tree"), target = shm + "/tree" + std::to_string(round);
        ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
        writeFile(source + "/a", "a");
        RecordingHandler handler;
        if (round > 0)
            descriptors = namesIn("/proc/self/fd").size();
        EXPECT_TRUE(handler.rename(q(source), q(target), true, nullptr, byCopy)) << handler.dump();
        if (round > 0) {
            EXPECT_EQ(namesIn("/proc/self/fd").size(), descriptors) << (byCopy ? "by copy" : "by the platform");
        }
        EXPECT_EQ(readFile(target + "/a"), "a");
    }
}

// Across volumes by copy, whatever a writer changes in the source after its copy and before its
// removal survives in the source, and the move fails naming it; the copy goes again only while the
// source is whole, and stays where it holds what of the source went.
TEST_F(FileHandlerMoveTest, AcrossVolumesAChangeAfterTheCopySurvivesInTheSource)
{
    // Removes nothing before the test's change to the source is made.
    class ChangedBeforeRemoval : public RecordingHandler {
    public:
        QString source;
        std::function<void()> change;
        bool remove(const QString& path, bool flag) override
        {
            if (change && path == source)
                std::exchange(change, nullptr)();
            return RecordingHandler::remove(path, flag);
        }
    };
    int round = 0;
    for (const source_changes::SourceChange& c : source_changes::sourceChanges()) {
        SCOPED_TRACE(c.name);
        const std::string source = path("source" + std::to_string(round));
        const std::string target = shm + "/target" + std::to_string(round++);
        source_changes::makeSource(source, c.folder);
        ChangedBeforeRemoval handler;
        handler.source = q(source);
        std::string changed;
        if (c.change)
            handler.change = [&] {
                c.change(source);
                changed = readFile(source_changes::stayedPath(source, c));
            };
        const bool moved = handler.rename(q(source), q(target), true, nullptr, true);
        if (c.stayed == nullptr) {
            EXPECT_TRUE(moved) << handler.dump();
            EXPECT_FALSE(exists(source));
            EXPECT_EQ(readFile(target + "/sub/f"), "new f");
            continue;
        }
        EXPECT_FALSE(moved);
        const std::string stayed = source_changes::stayedPath(source, c);
        EXPECT_EQ(readFile(stayed), changed);
        EXPECT_EQ(handler.count(-2, (c.folder ? "Failed to rename folder: " : "Failed to remove file: ") + stayed), 1)
            << handler.dump();
        EXPECT_EQ(countWithPrefix(root, ".~#~"), 0);
        if (c.folder)
            source_changes::expectFolderKept(source, target, c, namesIn);
        else
            EXPECT_FALSE(exists(target)) << "the source is whole: its copy goes";
    }
}

// Across volumes by the platform's move, a move that kept part of its source, changed after its copy,
// is not tried again: that would put what is left of the source in the place of the copy, which
// holds what went.
TEST_F(FileHandlerMoveTest, AcrossVolumesByPlatformAMoveThatKeptPartOfItsSourceIsNotTriedAgain)
{
    const std::string source = path("source"), target = shm + "/target";
    ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
    writeFile(source + "/a", "a");
    bool changed = false;
    FSCompatSetBeforeSourceRemoval([&](const std::string&) {
        if (!std::exchange(changed, true))
            writeFile(source + "/new", "new");
    });
    RecordingHandler handler;
    EXPECT_FALSE(handler.rename(q(source), q(target), true, nullptr, false));
    FSCompatSetBeforeSourceRemoval(nullptr);
    EXPECT_EQ(handler.count(-2, "Failed to rename folder: " + source), 1) << handler.dump();
    EXPECT_TRUE(handler.waits.empty()) << handler.dump();
    EXPECT_EQ(readFile(target + "/a"), "a");
    EXPECT_EQ(namesIn(source), std::set<std::string>{"new"});
}

// A read-only tree of nobody's: a folder holding a file and a subfolder that holds another, each
// with the mode its shape gives.
struct ReadOnlyShape {
    const char* name;
    mode_t top, file, sub, inner;
};
const ReadOnlyShape kReadOnlyShapes[] = {
    {"Mode0500And0400", 0500, 0400, 0500, 0400},
    {"Mode0555And0444", 0555, 0444, 0555, 0444},
    {"FoldersOfMode0300", 0300, 0400, 0300, 0400},
    {"AFileOfMode0000", 0500, 0000, 0500, 0400},
    {"AFolderOfMode0000HoldingAFile", 0500, 0400, 0000, 0400},
    {"AFolderOfMode0600HoldingAFile", 0500, 0400, 0600, 0400},
};

void PrintTo(const ReadOnlyShape& shape, std::ostream* out)
{
    *out << shape.name;
}

void makeReadOnlyTree(const std::string& tree, const ReadOnlyShape& shape)
{
    ASSERT_EQ(mkdir(tree.c_str(), 0700), 0);
    writeFile(tree + "/file", "file");
    ASSERT_EQ(mkdir((tree + "/sub").c_str(), 0700), 0);
    writeFile(tree + "/sub/inner", "inner");
    ASSERT_EQ(std::system(("chown -R nobody:nogroup '" + tree + "'").c_str()), 0);
    for (const auto& item : {std::make_pair("/sub/inner", shape.inner), std::make_pair("/sub", shape.sub),
                             std::make_pair("/file", shape.file), std::make_pair("", shape.top)})
        ASSERT_EQ(chmod((tree + item.first).c_str(), item.second), 0) << item.first;
}

// The tree as makeReadOnlyTree made it: every item, its bytes, mode and owner, and nothing else.
void expectReadOnlyTree(const std::string& tree, const ReadOnlyShape& shape)
{
    EXPECT_EQ(namesIn(tree), (std::set<std::string>{"file", "sub"}));
    EXPECT_EQ(namesIn(tree + "/sub"), std::set<std::string>{"inner"});
    EXPECT_EQ(readFile(tree + "/file"), "file");
    EXPECT_EQ(readFile(tree + "/sub/inner"), "inner");
    for (const auto& item : {std::make_pair("", shape.top), std::make_pair("/file", shape.file),
                             std::make_pair("/sub", shape.sub), std::make_pair("/sub/inner", shape.inner)}) {
        struct stat status;
        ASSERT_EQ(lstat((tree + item.first).c_str(), &status), 0) << item.first;
        EXPECT_EQ(status.st_mode & 07777, item.second) << tree << item.first;
        EXPECT_EQ(status.st_uid, test_support::kNobody) << tree << item.first;
    }
}

enum class Road { Platform, Copy, WithinOne };

void PrintTo(Road road, std::ostream* out)
{
    *out << (road == Road::Platform ? "the platform's road" : road == Road::Copy ? "the copy road" : "one volume");
}

// Runs the move as nobody, the tree's owner, or as root; 0 when it returned `expected`. A child's
// log goes to the test's output.
int moveAs(bool asOwner, bool expected, const std::function<bool(RecordingHandler&)>& move)
{
    const auto body = [&] {
        RecordingHandler handler;
        const bool moved = move(handler);
        if (moved != expected)
            std::fprintf(stderr, "%s", handler.dump().c_str());
        return moved == expected ? 0 : 1;
    };
    return asOwner ? test_support::RunAsNobody(body) : test_support::RunInChild(body);
}

class ReadOnlyTreeMoveTest : public FileHandlerTest,
                             public ::testing::WithParamInterface<std::tuple<ReadOnlyShape, Road, bool>> {};

// A read-only tree moves whole, by either road, across file systems and within one, as its owner and
// as root: every item arrives with its own mode and owner, and nothing stays at the source or beside
// the target.
TEST_P(ReadOnlyTreeMoveTest, MovesWholeWithEveryModeKept)
{
    const auto& [shape, road, asOwner] = GetParam();
    for (const std::string& folder : {root, shm})
        ASSERT_EQ(chown(folder.c_str(), test_support::kNobody, test_support::kNobody), 0);
    const std::string from = path("from"), to = (road == Road::WithinOne ? root : shm) + "/to";
    for (const std::string& folder : {from, to}) {
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(chown(folder.c_str(), test_support::kNobody, test_support::kNobody), 0);
    }
    const std::string source = from + "/tree", target = to + "/tree";
    makeReadOnlyTree(source, shape);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(moveAs(asOwner, true,
                     [&](RecordingHandler& handler) {
                         return handler.rename(q(source), q(target), true, nullptr, road == Road::Copy);
                     }),
              0);
    EXPECT_TRUE(namesIn(from).empty());
    EXPECT_EQ(namesIn(to), std::set<std::string>{"tree"});
    expectReadOnlyTree(target, shape);
}

std::string readOnlyMoveName(const ::testing::TestParamInfo<ReadOnlyTreeMoveTest::ParamType>& info)
{
    static const char* const roads[] = {"AcrossByPlatform", "AcrossByCopy", "WithinOne"};
    return std::string(std::get<0>(info.param).name) + roads[int(std::get<1>(info.param))] +
           (std::get<2>(info.param) ? "AsOwner" : "AsRoot");
}

INSTANTIATE_TEST_SUITE_P(Trees, ReadOnlyTreeMoveTest,
                         ::testing::Combine(::testing::ValuesIn(kReadOnlyShapes),
                                            ::testing::Values(Road::Platform, Road::Copy, Road::WithinOne),
                                            ::testing::Bool()),
                         readOnlyMoveName);

// A tree of nobody's holding every read-only kind at once: folders of modes 0555, 0300, 0000 and
// 0600 each holding a file, a file of mode 0000, files with a second name in another folder, and in
// the 0300 folder and among those of two names files of root's, whose copies their owner cannot give
// root: such a copy tells nothing for an original whose time the move changed itself.
struct MixedItem {
    const char* path;
    bool folder;
    mode_t mode;
    bool roots = false;
    const char* linkOf = nullptr;  // a second name of this item
};
const MixedItem kMixedTree[] = {
    {"open", true, 0555},
    {"open/f", false, 0444},
    {"write-only", true, 0300},
    {"write-only/f", false, 0400},
    {"write-only/roots", false, 0644, true},
    {"closed", true, 0000},
    {"closed/f", false, 0400},
    {"unsearchable", true, 0600},
    {"unsearchable/f", false, 0400},
    {"zero", false, 0000},
    {"one", true, 0755},
    {"one/x", false, 0644},
    {"two", true, 0755},
    {"two/y", false, 0644, false, "one/x"},
    {"one/roots", false, 0644, true},
    {"two/roots", false, 0644, true, "one/roots"},
};

void makeMixedTree(const std::string& tree)
{
    ASSERT_EQ(mkdir(tree.c_str(), 0700), 0);
    for (const MixedItem& item : kMixedTree) {
        const std::string path = tree + "/" + item.path;
        if (item.folder) {
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        } else if (item.linkOf != nullptr) {
            ASSERT_EQ(link((tree + "/" + item.linkOf).c_str(), path.c_str()), 0);
        } else {
            writeFile(path, item.path);
        }
    }
    ASSERT_EQ(std::system(("chown -R nobody:nogroup '" + tree + "'").c_str()), 0);
    for (const MixedItem& item : kMixedTree) {
        if (item.roots && item.linkOf == nullptr) {
            ASSERT_EQ(chown((tree + "/" + item.path).c_str(), 0, 0), 0);
        }
    }
    // Files first, then folders from the deepest, so that each can still be reached.
    for (const bool folders : {false, true}) {
        for (const MixedItem& item : kMixedTree) {
            if (item.folder == folders) {
                ASSERT_EQ(chmod((tree + "/" + item.path).c_str(), item.mode), 0) << item.path;
            }
        }
    }
    ASSERT_EQ(chmod(tree.c_str(), 0500), 0);
}

// Whether the tree is as makeMixedTree made it: every item with its bytes, mode and owner (root's
// file nobody's where nobody copied it), the second name a link of the first where `linked`, and
// nothing else; what differs goes to the test's output.
bool mixedTreeAsMade(const std::string& tree, bool linked, bool copiedByNobody)
{
    std::string why;
    struct stat status, first, second;
    if (lstat(tree.c_str(), &status) != 0 || (status.st_mode & 07777) != 0500)
        why += "the top ";
    for (const MixedItem& item : kMixedTree) {
        const std::string path = tree + "/" + item.path;
        const uid_t owner = item.roots && !copiedByNobody ? 0 : test_support::kNobody;
        if (lstat(path.c_str(), &status) != 0 || (status.st_mode & 07777) != item.mode || status.st_uid != owner ||
            S_ISDIR(status.st_mode) != item.folder ||
            (!item.folder && readFile(path) != (item.linkOf != nullptr ? item.linkOf : item.path)))
            why += std::string(item.path) + " ";
        if (item.linkOf != nullptr && (lstat((tree + "/" + item.linkOf).c_str(), &first) != 0 ||
                                       lstat(path.c_str(), &second) != 0 || (linked && first.st_ino != second.st_ino)))
            why += "the second name " + std::string(item.path) + " ";
    }
    if (namesIn(tree).size() != 7)
        why += "the names at the top ";
    if (!why.empty())
        std::fprintf(stderr, "not as made: %s\n", why.c_str());
    return why.empty();
}

class MixedTreeAcrossFileSystemsTest : public FileHandlerTest,
                                       public ::testing::WithParamInterface<std::tuple<const char*, Road, bool>> {};

// The mixed tree moves whole onto every kind of file system, by either road, as its owner and as
// root: onto one that keeps whole seconds and no birth time (ext2), one that keeps no identities
// (ramfs), tmpfs, and another ext4. Nothing stays at the source nor beside the target.
TEST_P(MixedTreeAcrossFileSystemsTest, MovesWholeWithEveryModeAndLinkKept)
{
    const auto& [kind, road, asOwner] = GetParam();
    ASSERT_EQ(chown(root.c_str(), test_support::kNobody, test_support::kNobody), 0);
    const std::string from = path("from"), mounted = path("mounted"), source = from + "/tree";
    ASSERT_EQ(mkdir(from.c_str(), 0755), 0);
    ASSERT_EQ(chown(from.c_str(), test_support::kNobody, test_support::kNobody), 0);
    makeMixedTree(source);
    if (HasFatalFailure())
        return;
    const std::string target = mounted + "/to/tree";
    const int status = runOnPrivateFileSystem(mounted, kind, [&] {
        const std::string to = mounted + "/to";
        if (mkdir(to.c_str(), 0755) != 0 || chown(to.c_str(), test_support::kNobody, test_support::kNobody) != 0)
            return 10;
        const int moved = moveAs(asOwner, true, [&](RecordingHandler& handler) {
            return handler.rename(q(source), q(target), true, nullptr, road == Road::Copy);
        });
        // Where nothing tells a copy from an item made later under its numbers (ramfs), a second name
        // becomes a file of its own, as the log says.
        const bool linked = std::string(kind) != "ramfs";
        return moved | (mixedTreeAsMade(target, linked, asOwner) ? 0 : 2) |
               (namesIn(to) == std::set<std::string>{"tree"} ? 0 : 4);
    });
    if (status == kNoPrivateMount)
        GTEST_SKIP() << "no " << kind << " of our own here";
    EXPECT_EQ(status, 0) << "1: the move failed; 2: the tree arrived otherwise; 4: something beside it";
    EXPECT_TRUE(namesIn(from).empty());
}

INSTANTIATE_TEST_SUITE_P(FileSystems, MixedTreeAcrossFileSystemsTest,
                         ::testing::Combine(::testing::Values("ext2", "ext4", "tmpfs", "ramfs"),
                                            ::testing::Values(Road::Platform, Road::Copy), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<MixedTreeAcrossFileSystemsTest::ParamType>& info) {
                             return std::string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) == Road::Copy ? "ByCopy" : "ByPlatform") +
                                    (std::get<2>(info.param) ? "AsOwner" : "AsRoot");
                         });

class ReadOnlyTreeFailedMoveTest : public FileHandlerTest,
                                   public ::testing::WithParamInterface<std::tuple<Road, bool>> {};

// A move across file systems that runs out of space part-way, after read-only folders of its copy
// are complete, takes back all it made: the destination is as it was, its old target back, the
// source whole, and the log says so.
TEST_P(ReadOnlyTreeFailedMoveTest, ThatRunsOutOfSpaceLeavesTheDestinationAsItWas)
{
    const auto& [road, asOwner] = GetParam();
    const ReadOnlyShape& shape = kReadOnlyShapes[0];
    ASSERT_EQ(chown(root.c_str(), test_support::kNobody, test_support::kNobody), 0);
    const std::string from = path("from"), small = path("small"), source = from + "/tree";
    ASSERT_EQ(mkdir(from.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(source.c_str(), 0700), 0);
    // Three read-only folders of 400 KiB each, of which a 1 MiB file system holds two at most.
    for (const char* name : {"/a", "/b", "/c"}) {
        ASSERT_EQ(mkdir((source + name).c_str(), 0700), 0);
        writeFile(source + name + "/data", std::string(400 << 10, 'x'), 0400);
        ASSERT_EQ(chmod((source + name).c_str(), 0500), 0);
    }
    ASSERT_EQ(std::system(("chown -R nobody:nogroup '" + from + "'").c_str()), 0);
    ASSERT_EQ(chmod(source.c_str(), shape.top), 0);
    const int status = runOnPrivateMount(small, "tmpfs", "size=1m,mode=0755,uid=65534,gid=65534", [&] {
        const std::string target = small + "/tree";
        if (mkdir(target.c_str(), 0755) != 0 || chown(target.c_str(), test_support::kNobody, test_support::kNobody))
            return 10;
        writeFile(target + "/old", "old");
        if (chown((target + "/old").c_str(), test_support::kNobody, test_support::kNobody) != 0)
            return 11;
        struct statvfs before;
        statvfs(small.c_str(), &before);
        const int moved = moveAs(asOwner, false, [&](RecordingHandler& handler) {
            return handler.rename(q(source), q(target), true, nullptr, road == Road::Copy) ||
                   handler.count(-2, "The destination is as it was: " + target) != 1;
        });
        struct statvfs after;
        statvfs(small.c_str(), &after);
        const bool asItWas = namesIn(small) == std::set<std::string>{"tree"} &&
                             namesIn(target) == std::set<std::string>{"old"} && readFile(target + "/old") == "old" &&
                             modeOf(target) == 0755 && after.f_bfree == before.f_bfree;
        return moved | (asItWas ? 0 : 2);
    });
    if (status == kNoPrivateMount)
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(namesIn(from), std::set<std::string>{"tree"});
    EXPECT_EQ(namesIn(source), (std::set<std::string>{"a", "b", "c"}));
    EXPECT_EQ(modeOf(source), shape.top);
    for (const char* name : {"/a", "/b", "/c"}) {
        EXPECT_EQ(modeOf(source + name), 0500u);
        EXPECT_EQ(readFile(source + name + "/data"), std::string(400 << 10, 'x'));
    }
}

// A move whose source cannot go once its read-only copy is in place takes that copy back: the
// destination is as it was, its old target back, and the source whole.
TEST_P(ReadOnlyTreeFailedMoveTest, WhoseSourceCannotGoLeavesTheDestinationAsItWas)
{
    const auto& [road, asOwner] = GetParam();
    const ReadOnlyShape& shape = kReadOnlyShapes[0];
    for (const std::string& folder : {root, shm})
        ASSERT_EQ(chown(folder.c_str(), test_support::kNobody, test_support::kNobody), 0);
    const std::string from = path("from"), to = shm + "/to", source = from + "/tree", target = to + "/tree";
    for (const std::string& folder : {from, to, target}) {
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(chown(folder.c_str(), test_support::kNobody, test_support::kNobody), 0);
    }
    writeFile(target + "/old", "old");
    makeReadOnlyTree(source, shape);
    if (HasFatalFailure())
        return;
    if (!makeImmutable(source + "/sub") || !makeImmutable(source))
        GTEST_SKIP() << "the file system here does not keep the immutable flag";
    EXPECT_EQ(moveAs(asOwner, false,
                     [&](RecordingHandler& handler) {
                         return handler.rename(q(source), q(target), true, nullptr, road == Road::Copy) ||
                                handler.count(-2, "The destination is as it was: " + target) != 1;
                     }),
              0);
    ASSERT_TRUE(setImmutable(source, false) && setImmutable(source + "/sub", false));
    EXPECT_EQ(namesIn(to), std::set<std::string>{"tree"});
    EXPECT_EQ(namesIn(target), std::set<std::string>{"old"});
    EXPECT_EQ(readFile(target + "/old"), "old");
    EXPECT_EQ(namesIn(from), std::set<std::string>{"tree"});
    expectReadOnlyTree(source, shape);
}

// On a file system that keeps no birth times nor file handles, the platform's move takes back a
// copy cut short all the same: the copy it holds open is the only item with its numbers.
TEST_F(FileHandlerMoveTest, ACopyCutShortOnAFileSystemWithoutIdentitiesIsTakenBack)
{
    ASSERT_EQ(chown(root.c_str(), test_support::kNobody, test_support::kNobody), 0);
    const std::string from = path("from"), source = from + "/tree", bare = path("bare");
    ASSERT_EQ(mkdir(from.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(source.c_str(), 0700), 0);
    for (const char* name : {"/a", "/b"}) {
        ASSERT_EQ(mkdir((source + name).c_str(), 0700), 0);
        writeFile(source + name + "/data", "data", 0400);
        ASSERT_EQ(chmod((source + name).c_str(), 0500), 0);
    }
    // A device node, which its owner cannot make again: the copy fails at it.
    ASSERT_EQ(mknod((source + "/device").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    ASSERT_EQ(std::system(("chown -R nobody:nogroup '" + from + "'").c_str()), 0);
    const int status = runOnPrivateMount(bare, "ramfs", "mode=0755", [&] {
        if (chown(bare.c_str(), test_support::kNobody, test_support::kNobody) != 0)
            return 10;
        return moveAs(true, false,
                      [&](RecordingHandler& handler) {
                          return handler.rename(q(source), q(bare + "/tree"), true, nullptr, false) ||
                                 handler.count(-2, "The destination is as it was: " + bare + "/tree") != 1;
                      }) |
               (namesIn(bare).empty() ? 0 : 2);
    });
    if (status == kNoPrivateMount)
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(namesIn(source), (std::set<std::string>{"a", "b", "device"}));
    EXPECT_EQ(readFile(source + "/a/data"), "data");
    EXPECT_EQ(modeOf(source), 0700u);
}

INSTANTIATE_TEST_SUITE_P(Roads, ReadOnlyTreeFailedMoveTest,
                         ::testing::Combine(::testing::Values(Road::Platform, Road::Copy), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<ReadOnlyTreeFailedMoveTest::ParamType>& info) {
                             return std::string(std::get<0>(info.param) == Road::Copy ? "ByCopy" : "ByPlatform") +
                                    (std::get<1>(info.param) ? "AsOwner" : "AsRoot");
                         });

// A folder of its owner's that it may not read, renamed with a prefix onto a folder that cannot be
// set aside: the rename fails, and the access lent to it is given back without a word.
TEST_F(FileHandlerMoveTest, APrefixRenameThatCannotSetTheTargetAsideGivesTheLendBack)
{
    ASSERT_EQ(chown(root.c_str(), test_support::kNobody, test_support::kNobody), 0);
    ASSERT_EQ(mkdir(path("closed").c_str(), 0000), 0);
    ASSERT_EQ(mkdir(path("prefixed").c_str(), 0755), 0);
    ASSERT_EQ(std::system(("chown nobody:nogroup '" + path("closed") + "' '" + path("prefixed") + "'").c_str()), 0);
    if (!makeImmutable(path("prefixed")))
        GTEST_SKIP() << "the file system here does not keep the immutable flag";
    EXPECT_EQ(test_support::RunAsNobody([&] {
                  RecordingHandler handler;
                  const bool renamed = handler.renameAddPrefix(q(path("closed")), "prefixed", nullptr);
                  const bool said = handler.count(-2, "Can't create destination dir: prefixed") == 1 &&
                                    handler.count(-2, "The owner's access lent to the item was not given back") == 0;
                  if (renamed || !said)
                      std::fprintf(stderr, "%s", handler.dump().c_str());
                  return !renamed && said ? 0 : 1;
              }),
              0);
    ASSERT_TRUE(setImmutable(path("prefixed"), false));
    EXPECT_EQ(modeOf(path("closed")), 0000u);
}

TEST_F(FileHandlerMoveTest, RenamesInPlaceAndWithPrefixes)
{
    writeFile(path("a"), "a");
    writeFile(path("b"), "b");
    RecordingHandler handler;
    EXPECT_FALSE(handler.renamePosix(q(path("a")), q(path("b"))));
    EXPECT_EQ(readFile(path("a")), "a");
    EXPECT_EQ(readFile(path("b")), "b");
    EXPECT_TRUE(handler.lines.empty());

    // A folder renamed onto an existing sibling replaces it, with a warning.
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    writeFile(path("folder/new"), "new");
    ASSERT_EQ(mkdir(path("prefixed-folder").c_str(), 0755), 0);
    writeFile(path("prefixed-folder/old"), "old");
    EXPECT_TRUE(handler.renameAddPrefix(q(path("folder")), "prefixed-folder", nullptr)) << handler.dump();
    EXPECT_EQ(handler.count(-1, "Destination directory already exists: " + path("prefixed-folder")), 1);
    EXPECT_EQ(namesIn(path("prefixed-folder")), std::set<std::string>{"new"});

    // A link is renamed as the link; the mode of what it leads to is never touched.
    writeFile(path("target"), "t", 0400);
    ASSERT_EQ(symlink("target", path("link").c_str()), 0);
    EXPECT_TRUE(handler.renameAddPrefix(q(path("link")), "x-link", nullptr)) << handler.dump();
    EXPECT_EQ(linkText(path("x-link")), "target");
    EXPECT_EQ(modeOf(path("target")), 0400u);

    for (const std::string& name : kOddNames) {
        writeFile(path(name), name);
        EXPECT_TRUE(handler.renameAddPrefix(q(path(name)), q("p " + name), nullptr)) << handler.dump();
        EXPECT_EQ(readFile(path("p " + name)), name);
    }
    EXPECT_FALSE(handler.renameAddPrefix(q(path("missing")), "y", nullptr));
    EXPECT_EQ(handler.count(-2, "File or folder does not exists: " + path("missing")), 1);
}

}  // namespace
}  // namespace filehandler_test
