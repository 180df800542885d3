// Removals: trees with items that resist, retries with their lines and waits, links removed as
// links, companions, clean-up of folders and the trash's names.

#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/ChildProcess.h"
#include "tests/support/OwnersModeChange.h"
#include "FileHandlerFixture.h"

BRIVEL_TEST_MODE_CHANGES_SEEN()

namespace filehandler_test {
namespace {

using FileHandlerRemoveTest = FileHandlerTest;

// The one name in a folder that starts with `prefix`, empty when there is not exactly one.
std::string onlyName(const std::string& folder, const std::string& prefix)
{
    std::string found;
    int count = 0;
    for (const std::string& name : namesIn(folder)) {
        if (name.compare(0, prefix.size(), prefix) == 0) {
            found = name;
            ++count;
        }
    }
    return count == 1 ? found : std::string();
}

TEST_F(FileHandlerRemoveTest, TreeWithAnImmutableChildIsHiddenAndEmptiedAsFarAsPossible)
{
    buildTree(path("data-root"));
    writeFile(path("data-root/sub/locked"), "cannot go");
    writeFile(path("data-root/sub/._locked"), "stays with its item");
    if (!makeImmutable(path("data-root/sub/locked")))
        GTEST_SKIP() << "the file system here does not keep the immutable flag";

    RecordingHandler handler;
    EXPECT_TRUE(handler.remove(q(path("data-root")), true)) << handler.dump();
    EXPECT_FALSE(exists(path("data-root")));

    // 20 attempts, each after a 500 ms wait, numbered 0 to 19, then the final line.
    EXPECT_EQ(handler.waits, std::vector<int>(20, 500));
    for (int attempt = 0; attempt < 20; ++attempt) {
        const std::string line = "Failed to delete file. Will try again after an interval. ( Attempt number " +
                                 std::to_string(attempt) + ") : ";
        EXPECT_EQ(handler.count(-2, line), 1) << attempt;
    }
    EXPECT_EQ(handler.count(-2, "Failed to remove file: "), 1);
    EXPECT_EQ(handler.count(-2, "Can't remove file: locked"), 1) << handler.dump();

    // The leftovers wait in one hidden folder beside, tagged with the name's last five characters.
    const std::set<std::string> left = namesIn(root);
    ASSERT_EQ(left.size(), 1u);
    const std::string hidden = *left.begin();
    EXPECT_EQ(hidden.compare(0, 15, ".~#~_del_-root_"), 0) << hidden;  // "data-root" cut to "-root"
    EXPECT_GE(hidden.size() - 15, 5u);
    EXPECT_LE(hidden.size() - 15, 8u);
    EXPECT_EQ(hidden.find_first_not_of("0123456789abcdef", 15), std::string::npos);
    const std::string kept = root + "/" + hidden;
    // sub went the same way inside it, and keeps the locked file with its companion.
    const std::set<std::string> inner = namesIn(kept);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner.begin()->compare(0, 13, ".~#~_del_sub_"), 0) << *inner.begin();
    EXPECT_EQ(namesIn(kept + "/" + *inner.begin()), (std::set<std::string>{"locked", "._locked"}));
}

TEST_F(FileHandlerRemoveTest, EachKindOfItemIsRemovedAsItself)
{
    ASSERT_EQ(mkdir(path("target").c_str(), 0755), 0);
    writeFile(path("target/kept"), "kept");
    ASSERT_EQ(symlink(path("target").c_str(), path("link-to-folder").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", path("dangling").c_str()), 0);
    ASSERT_EQ(mkdir(path("empty").c_str(), 0755), 0);
    writeFile(path("doc"), "doc");
    writeFile(path("._doc"), "companion");
    writeFile(path("._lone"), "lone companion");
    writeFile(path("._._lone"), "not its companion");
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);

    struct Case {
        const char* name;
        std::set<std::string> gone;
    };
    const Case cases[] = {
        {"link-to-folder", {"link-to-folder"}},
        {"dangling", {"dangling"}},
        {"empty", {"empty"}},
        {"doc", {"doc", "._doc"}},
        {"._lone", {"._lone"}},
        {"fifo", {"fifo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::set<std::string> before = namesIn(root);
        RecordingHandler handler;
        EXPECT_TRUE(handler.remove(q(path(c.name)), true)) << handler.dump();
        std::set<std::string> expected = before;
        for (const std::string& name : c.gone)
            expected.erase(name);
        EXPECT_EQ(namesIn(root), expected);
        EXPECT_TRUE(handler.waits.empty());
    }
    EXPECT_EQ(readFile(path("target/kept")), "kept");

    // The empty folder went directly, with the hooks around it and no hidden rename.
    RecordingHandler handler;
    ASSERT_EQ(mkdir(path("empty2").c_str(), 0755), 0);
    EXPECT_TRUE(handler.removeFolder(q(path("empty2"))));
    EXPECT_EQ(handler.folderChanges, (std::vector<std::string>{"before " + root, "after " + root}));

    // Nothing there: a warning and true; removeFolder of a file removes nothing.
    EXPECT_TRUE(handler.remove(q(path("missing")), true));
    EXPECT_EQ(handler.count(-1, "File does not exists: " + path("missing")), 1);
    EXPECT_TRUE(handler.removeFolder(q(path("._._lone"))));
    EXPECT_TRUE(exists(path("._._lone")));
}

// A dangling link in a folder that cannot change stays, and is not reported removed; its
// companion stays with it.
TEST_F(FileHandlerRemoveTest, ALinkThatStaysIsNotReportedRemoved)
{
    ASSERT_EQ(mkdir(path("frozen").c_str(), 0755), 0);
    ASSERT_EQ(symlink("nowhere", path("frozen/dangling").c_str()), 0);
    writeFile(path("frozen/._dangling"), "companion");
    if (!makeImmutable(path("frozen")))
        GTEST_SKIP() << "the file system here does not keep the immutable flag";
    RecordingHandler handler;
    EXPECT_FALSE(handler.removeFile(q(path("frozen/dangling"))));
    EXPECT_EQ(handler.count(-2, "Failed to remove file: " + path("frozen/dangling")), 1);
    EXPECT_TRUE(exists(path("frozen/dangling")));
    EXPECT_TRUE(exists(path("frozen/._dangling")));
}

// Every name goes, also those that only look like companions or are not text; nothing outside the
// tree changes, and only the user's own folders inside it are opened up for the removal.
TEST_F(FileHandlerRemoveTest, EveryNameInTheTreeGoesAndNothingOutsideChanges)
{
    const std::string outside = path("outside");
    ASSERT_EQ(mkdir(outside.c_str(), 0500), 0);
    const std::string tree = path("tree");
    ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
    for (const char* name : {"._", "._._lone", "._lone", "doc", "._doc", "bad\xFFname"})
        writeFile(tree + "/" + name, name);
    for (const char* folder : {"/dir\xFE", "/._sub", "/readonly"}) {
        ASSERT_EQ(mkdir((tree + folder).c_str(), 0755), 0);
        writeFile(tree + folder + "/inside", "inside");
    }
    ASSERT_EQ(symlink(outside.c_str(), (tree + "/link-out").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (tree + "/readonly/link-out").c_str()), 0);
    ASSERT_EQ(chmod((tree + "/readonly").c_str(), 0500), 0);
    ASSERT_EQ(system(("chown -R -h nobody:nogroup '" + root + "'").c_str()), 0);

    const int status = test_support::RunAsNobody([&] {
        RecordingHandler handler;
        const bool removed = handler.remove(q(tree), true);
        return removed && handler.lines.empty() ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(namesIn(root), (std::set<std::string>{"outside"}));
    EXPECT_EQ(modeOf(outside), mode_t(0500));
}

// A folder swapped for a link to another folder between its rename aside and its emptying is
// never followed, at the top or further down: the other folder keeps everything.
TEST_F(FileHandlerRemoveTest, AFolderSwappedForALinkIsNotFollowed)
{
    const std::string outside = path("outside");
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    writeFile(outside + "/kept", "kept");
    ASSERT_EQ(mkdir((outside + "/inner").c_str(), 0755), 0);
    writeFile(outside + "/inner/kept", "kept");
    struct Case {
        const char* tree;
        const char* swapped;  // the folder whose hidden name gets swapped
    };
    int round = 0;
    for (const Case& c : {Case{"top", "top"}, Case{"nest", "nest/inner"}}) {
        SCOPED_TRACE(c.tree);
        ASSERT_EQ(mkdir(path(c.tree).c_str(), 0755), 0);
        if (std::string(c.swapped) != c.tree) {
            ASSERT_EQ(mkdir(path(c.swapped).c_str(), 0755), 0);
        }
        writeFile(path(c.swapped) + "/file", "file");
        const std::string prefix = ".~#~_del_" + std::string(c.swapped).substr(std::string(c.swapped).rfind('/') + 1);
        RecordingHandler handler;
        bool swapped = false;
        handler.onAfterFolderChange = [&](const QString& folder) {
            for (const std::string& name : namesIn(folder.toStdString())) {
                const std::string hidden = folder.toStdString() + "/" + name;
                if (swapped || name.compare(0, prefix.size(), prefix) != 0)
                    continue;
                ASSERT_EQ(rename(hidden.c_str(), path("moved" + std::to_string(round)).c_str()), 0);
                ASSERT_EQ(symlink(outside.c_str(), hidden.c_str()), 0);
                swapped = true;
            }
        };
        handler.remove(q(path(c.tree)), true);
        EXPECT_TRUE(swapped);
        EXPECT_EQ(readFile(outside + "/kept"), "kept");
        EXPECT_EQ(readFile(outside + "/inner/kept"), "kept");
        EXPECT_EQ(readFile(path("moved" + std::to_string(round++)) + "/file"), "file");
    }
}

// The folder above the one removed, swapped for a link once the folder is set aside, is not
// followed: the removal goes on in the folder where the rename happened.
TEST_F(FileHandlerRemoveTest, AParentSwappedAfterTheRenameAsideIsNotFollowed)
{
    ASSERT_EQ(mkdir(path("outer").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("outer/top").c_str(), 0755), 0);
    writeFile(path("outer/top/file"), "file");
    ASSERT_EQ(mkdir(path("decoy").c_str(), 0755), 0);
    RecordingHandler handler;
    std::string hidden;
    handler.onAfterFolderChange = [&](const QString&) {
        if (!hidden.empty())
            return;
        hidden = onlyName(path("outer"), ".~#~_del_top_");
        ASSERT_FALSE(hidden.empty());
        ASSERT_EQ(rename(path("outer").c_str(), path("real").c_str()), 0);
        ASSERT_EQ(mkdir(path("decoy/" + hidden).c_str(), 0755), 0);
        writeFile(path("decoy/" + hidden + "/kept"), "kept");
        ASSERT_EQ(symlink(path("decoy").c_str(), path("outer").c_str()), 0);
    };
    EXPECT_TRUE(handler.remove(q(path("outer/top")), true)) << handler.dump();
    EXPECT_EQ(readFile(path("decoy/" + hidden + "/kept")), "kept");
    EXPECT_TRUE(namesIn(path("real")).empty());
}

// A path that cannot be looked at is not a missing one: its removal fails and says why.
TEST_F(FileHandlerRemoveTest, AnUnreachablePathIsNotReportedRemoved)
{
    ASSERT_EQ(symlink("loop", path("loop").c_str()), 0);
    const std::string cases[] = {path("loop/item"), path(std::string(300, 'n'))};
    for (const std::string& unreachable : cases) {
        RecordingHandler handler;
        EXPECT_FALSE(handler.remove(q(unreachable), true));
        EXPECT_EQ(handler.count(-2, "Can't reach the file: " + unreachable), 1) << handler.dump();
    }
    EXPECT_EQ(linkText(path("loop")), "loop");
}

// A file that another program removes between two attempts counts as removed, without further
// attempts.
TEST_F(FileHandlerRemoveTest, AFileRemovedMeanwhileCountsAsRemoved)
{
    writeFile(path("held"), "held");
    if (!makeImmutable(path("held")))
        GTEST_SKIP() << "the file system here does not keep the immutable flag";
    RecordingHandler handler;
    handler.onWait = [&] {
        setImmutable(path("held"), false);
        unlink(path("held").c_str());
    };
    EXPECT_TRUE(handler.removeFile(q(path("held"))));
    EXPECT_EQ(handler.waits.size(), 1u);
    EXPECT_EQ(handler.count(-2, "Failed to remove file: "), 0) << handler.dump();
}

// The hidden name of a folder under removal carries a tag of at most its last five characters,
// without any ".~#~" and never half of a character.
TEST_F(FileHandlerRemoveTest, HiddenNamesCarryTheFoldersTag)
{
    struct Case {
        const char* folder;
        const char* tag;
    };
    const Case cases[] = {
        {"ab", "ab"},
        {"data-root", "-root"},
        {"a.~#~bcdefgh", "defgh"},
        {"x.~#~y.~#~z", "xyz"},
        {".~#~", ""},
        {"ab\xF0\x9F\x98\x80"
         "cdef",
         "cdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        ASSERT_EQ(mkdir(path(c.folder).c_str(), 0755), 0);
        writeFile(path(c.folder) + "/file", "file");
        RecordingHandler handler;
        std::string hidden;
        handler.onAfterFolderChange = [&](const QString&) {
            for (const std::string& name : namesIn(root)) {
                if (hidden.empty() && name.compare(0, 9, ".~#~_del_") == 0)
                    hidden = name;
            }
        };
        EXPECT_TRUE(handler.remove(q(path(c.folder)), true));
        const std::string start = std::string(".~#~_del_") + c.tag + "_";
        ASSERT_EQ(hidden.compare(0, start.size(), start), 0) << hidden;
        const std::string digits = hidden.substr(start.size());
        EXPECT_GE(digits.size(), 5u) << hidden;
        EXPECT_LE(digits.size(), 8u) << hidden;
        EXPECT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos) << hidden;
        EXPECT_TRUE(namesIn(root).empty());
    }
}

// A chain of folders "d" below a new folder, with a file at the bottom, made through descriptors
// so that no path of it needs to be short enough for the kernel.
// A tree whose paths, under the hidden names its folders get, are longer than any path the kernel
// takes is removed all the same (in memory, to be quick).
TEST_F(FileHandlerRemoveTest, ATreeDeeperThanTheLongestPathIsRemoved)
{
    const std::string tree = shm + "/deep";
    ASSERT_TRUE(makeChain(tree, 250));

    RecordingHandler handler;
    EXPECT_TRUE(handler.remove(q(tree), true));
    EXPECT_TRUE(handler.lines.empty()) << handler.dump().substr(0, 2000);
    EXPECT_TRUE(namesIn(shm).empty());
}

// Depth costs the removal no stack: 20,000 levels go under a 1 MiB stack, where a walk that
// recursed once a level would overflow after about 1,500.
TEST_F(FileHandlerRemoveTest, TwentyThousandLevelsGoUnderASmallStack)
{
    const std::string tree = shm + "/deep";
    ASSERT_TRUE(makeChain(tree, 20000));

    const int status = test_support::RunInChild([&] {
        if (!limitStackAndFiles(1024))
            return 3;
        DeepTreeHandler handler;
        if (!handler.remove(q(tree), true))
            return 1;
        return handler.lines.empty() ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(namesIn(shm).empty());
}

TEST_F(FileHandlerRemoveTest, PermissionDeniedIsRetriedThenReported)
{
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("roots").c_str(), 0755), 0);
    writeFile(path("roots/file"), "root's");
    const int status = test_support::RunAsNobody([&] {
        RecordingHandler handler;
        const bool removed = handler.remove(q(path("roots/file")), true);
        return !removed && handler.waits.size() == 20 && handler.count(-2, "Failed to remove file: ") == 1 ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(path("roots/file")), "root's");
}

// Another user, who may write a folder inside the tree, swaps the folder holding a file the
// remover may not remove for a link to the remover's own folder when the first retry waits. The
// retries stay in the folder that was opened: the remover's file of the same name elsewhere stays.
TEST_F(FileHandlerRemoveTest, RetriesStayInTheOpenedFolderWhenAnotherUserSwapsItsPath)
{
    constexpr uid_t kOther = test_support::kNobody - 1;  // a user of this test's own
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    const std::string mine = path("mine");  // the remover's
    ASSERT_EQ(mkdir(mine.c_str(), 0755), 0);
    const std::string home = mine + "/home";  // outside the tree
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    writeFile(home + "/stuck", "the remover's own");
    const std::string tree = mine + "/tree";
    ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((tree + "/share").c_str(), 0777), 0);
    ASSERT_EQ(chmod((tree + "/share").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((tree + "/share/their").c_str(), 0755), 0);
    writeFile(tree + "/share/their/stuck", "theirs");
    ASSERT_EQ(system(("chown -R nobody:nogroup '" + mine + "'").c_str()), 0);
    ASSERT_EQ(
        system(("chown -R " + std::to_string(kOther) + ":" + std::to_string(kOther) + " '" + tree + "/share/their'")
                   .c_str()),
        0);

    int request[2], reply[2];
    ASSERT_EQ(pipe(request), 0);
    ASSERT_EQ(pipe(reply), 0);
    const pid_t other = test_support::StartChild([&] {
        close(request[1]);  // the remover's alone: its end makes the wait below end
        if (setgid(kOther) != 0 || setuid(kOther) != 0)
            return 250;
        char byte = 0;
        if (read(request[0], &byte, 1) != 1)
            return 1;
        std::string folder = mine + "/" + onlyName(mine, ".~#~_del_tree_");
        folder += "/" + onlyName(folder, ".~#~_del_share_");
        const std::string hidden = folder + "/" + onlyName(folder, ".~#~_del_their_");
        if (rename(hidden.c_str(), (folder + "/moved").c_str()) != 0 || symlink(home.c_str(), hidden.c_str()) != 0)
            return 2;
        return write(reply[1], "s", 1) == 1 ? 0 : 3;
    });
    const int status = test_support::RunAsNobody([&] {
        RecordingHandler handler;
        bool asked = false;
        handler.onWait = [&] {
            if (asked)
                return;
            asked = true;
            char byte = 'r';
            struct pollfd answer = {reply[0], POLLIN, 0};
            if (write(request[1], &byte, 1) == 1 && poll(&answer, 1, 5000) == 1)
                read(reply[0], &byte, 1);
        };
        handler.remove(q(tree), true);
        if (handler.waits.size() != 20)
            return 1;
        return handler.count(-2, "Can't remove file: stuck") == 1 ? 0 : 2;
    });
    close(request[1]);
    EXPECT_EQ(test_support::WaitForExit(other), 0);
    for (int fd : {request[0], reply[0], reply[1]})
        close(fd);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(home + "/stuck"), "the remover's own");
}

// nobody's `mine/tree` (0555) whose folder `keep` (0500) holds another user's folder with a file of
// nobody's: the remover cannot empty that folder, so `tree` and `keep` stay.
void makeTreeThatStays(const std::string& mine)
{
    constexpr uid_t kOther = test_support::kNobody - 1;
    ASSERT_EQ(mkdir(mine.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((mine + "/tree").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((mine + "/tree/keep").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((mine + "/tree/keep/their").c_str(), 0755), 0);
    writeFile(mine + "/tree/keep/their/mine", "mine", 0400);
    ASSERT_EQ(system(("chown -R nobody:nogroup '" + mine + "'").c_str()), 0);
    ASSERT_EQ(chown((mine + "/tree/keep/their").c_str(), kOther, kOther), 0);
    ASSERT_EQ(chmod((mine + "/tree/keep").c_str(), 0500), 0);
    ASSERT_EQ(chmod((mine + "/tree").c_str(), 0555), 0);
}

// The access lent to the remover's own items for their removal is taken back from those that
// stay: the top folder, a folder and a file left behind keep the modes they had, and the log says
// where the top folder stays.
TEST_F(FileHandlerRemoveTest, WhatStaysKeepsItsMode)
{
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    const std::string mine = path("mine");
    makeTreeThatStays(mine);
    if (HasFatalFailure())
        return;

    const int status = test_support::RunAsNobody([&] {
        RecordingHandler handler;
        if (!handler.remove(q(mine + "/tree"), true))
            return 1;
        const std::string stays = "The folder stays under its hidden name: " + mine + "/.~#~_del_tree_";
        return handler.count(-2, stays) == 1 ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    std::string kept = mine + "/" + onlyName(mine, ".~#~_del_tree_");
    EXPECT_EQ(modeOf(kept), mode_t(0555));
    kept += "/" + onlyName(kept, ".~#~_del_keep_");
    EXPECT_EQ(modeOf(kept), mode_t(0500));
    kept += "/" + onlyName(kept, ".~#~_del_their_");
    EXPECT_EQ(modeOf(kept + "/mine"), mode_t(0400));
}

// A folder that stays after its removal failed, whose owner changed its mode while it was lent,
// keeps the owner's mode, and the log says the lend was not given back.
TEST_F(FileHandlerRemoveTest, AFolderThatStaysWithAModeItsOwnerSetWhileLentSaysItWasNotGivenBack)
{
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    const std::string mine = path("mine");
    makeTreeThatStays(mine);
    if (HasFatalFailure())
        return;

    const int status = test_support::RunAsNobody([&] {
        // By descriptor: the folder moves to its hidden name before it is lent write access.
        const int keep = open((mine + "/tree/keep").c_str(), O_PATH | O_CLOEXEC);
        if (keep < 0)
            return 3;
        test_support::ownersModeChange =
            test_support::OwnersModeChange{true, 0700, 0550, "/proc/self/fd/" + std::to_string(keep)};
        RecordingHandler handler;
        handler.remove(q(mine + "/tree"), true);
        if (test_support::ownersModeChange.armed)
            return 4;
        const std::string notGivenBack = "The owner's access lent to the item was not given back";
        return handler.count(-2, notGivenBack) == 1 ? 0 : 2;
    });
    EXPECT_EQ(status, 0) << "4: no lend of write access to the folder";
    std::string kept = mine + "/" + onlyName(mine, ".~#~_del_tree_");
    kept += "/" + onlyName(kept, ".~#~_del_keep_");
    EXPECT_EQ(modeOf(kept), mode_t(0550));
}

// A judge that keeps the entries named, swaps a folder for another once it has looked at it, and
// notes what it was asked, in order.
class KeepingJudge : public Talmero::RemovalJudge {
public:
    std::set<std::string> keep;
    std::string swap;      // the entry swapped right after it is judged
    std::string swapWith;  // the path of the folder put in its place
    std::vector<std::string> asked;

    Verdict judgeItem(int folder, const char* name, const QString& path, struct stat& status) override
    {
        asked.push_back("item " + path.toStdString());
        return look(folder, name, status, Verdict::Unchanged);
    }
    Verdict judgeEntry(int folder, const char* name, const std::string& relative, Verdict within,
                       struct stat& status) override
    {
        asked.push_back(relative);
        const Verdict verdict = look(folder, name, status, keep.count(relative) ? Verdict::Keep : within);
        if (relative == swap) {
            EXPECT_EQ(renameat(folder, name, folder, "swapped-out"), 0);
            EXPECT_EQ(renameat(AT_FDCWD, swapWith.c_str(), folder, name), 0);
        }
        return verdict;
    }
    void notChecked(const std::string& relative, int) override { asked.push_back("not checked " + relative); }

private:
    static Verdict look(int folder, const char* name, struct stat& status, Verdict verdict)
    {
        return fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 ? verdict : Verdict::Gone;
    }
};

// With a judge, each entry is judged once, just before it goes, by its path below the item; what it
// keeps stays with the folders above it under their own names, and a folder swapped after it was
// judged is not entered. Without one, the same tree goes whole.
TEST_F(FileHandlerRemoveTest, AJudgedRemovalTakesOnlyWhatTheJudgeLetsGo)
{
    ASSERT_TRUE(std::filesystem::create_directories(path("tree/a/b")) &&
                std::filesystem::create_directories(path("tree/d")) &&
                std::filesystem::create_directories(path("other")));
    for (const char* file : {"tree/a/b/kept", "tree/a/b/gone", "tree/c", "tree/d/inside", "other/older"})
        writeFile(path(file), file);
    KeepingJudge judge;
    judge.keep = {"a/b/kept"};
    judge.swap = "d";
    judge.swapWith = path("other");
    RecordingHandler handler;
    handler.setRemovalJudge(&judge);
    EXPECT_TRUE(handler.remove(q(path("tree")), true)) << handler.dump();

    const std::string hidden = onlyName(root, ".~#~_del_");
    ASSERT_FALSE(hidden.empty());
    EXPECT_EQ(namesIn(root), (std::set<std::string>{hidden}));
    EXPECT_EQ(namesIn(path(hidden)), (std::set<std::string>{"a", "d", "swapped-out"}));
    EXPECT_EQ(namesIn(path(hidden + "/a/b")), std::set<std::string>{"kept"});
    EXPECT_EQ(namesIn(path(hidden + "/d")), std::set<std::string>{"older"});
    // The folder judged, renamed away after its judgement, was listed under no name the removal knew.
    EXPECT_EQ(namesIn(path(hidden + "/swapped-out")), std::set<std::string>{"inside"});
    std::vector<std::string> asked = judge.asked;
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), "item " + path("tree"));
    std::sort(asked.begin() + 1, asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"item " + path("tree"), "a", "a/b", "a/b/gone", "a/b/kept", "c", "d"}));

    ASSERT_TRUE(std::filesystem::create_directories(path("plain/a/b")));
    writeFile(path("plain/a/b/kept"), "kept");
    RecordingHandler plain;
    EXPECT_TRUE(plain.remove(q(path("plain")), true));
    EXPECT_FALSE(exists(path("plain")));
}

// A judged removal unlinks a name only right after its judgement: a file that could not go then
// stays, even where its blocker is lifted and the file rewritten while a removal that tries again
// waits between its tries; an unjudged removal still waits and takes it.
TEST_F(FileHandlerRemoveTest, AJudgedRemovalNeverTakesANameItWaitedFor)
{
    for (const bool judged : {true, false}) {
        SCOPED_TRACE(judged ? "judged" : "unjudged");
        const std::string file = path(judged ? "judged" : "unjudged");
        writeFile(file, "as judged");
        if (!makeImmutable(file))
            GTEST_SKIP() << "no immutable flag here";
        KeepingJudge judge;
        RecordingHandler handler;
        // Lifts the blocker and rewrites the file during the first wait between tries.
        bool rewritten = false;
        handler.onWait = [&] {
            if (!rewritten && setImmutable(file, false)) {
                writeFile(file, "written after the judgement");
                rewritten = true;
            }
        };
        if (judged)
            handler.setRemovalJudge(&judge);
        EXPECT_EQ(handler.remove(q(file), true), !judged) << handler.dump();
        EXPECT_EQ(exists(file), judged);
        if (judged) {
            EXPECT_EQ(readFile(file), "as judged");
        }
    }
}

TEST_F(FileHandlerRemoveTest, CleanupEmptiesAFolderAndKeepsIt)
{
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    for (const char* name : {".hidden", "visible.log", "keep.txt"})
        writeFile(path("folder/") + name, name);
    ASSERT_EQ(mkdir(path("folder/sub").c_str(), 0755), 0);
    writeFile(path("folder/sub/inner.log"), "x");

    RecordingHandler handler;
    EXPECT_TRUE(handler.cleanupFolder(q(path("folder")), QRegExp("\\.log$")));
    EXPECT_EQ(namesIn(path("folder")), (std::set<std::string>{".hidden", "keep.txt", "sub"}));
    EXPECT_TRUE(handler.cleanupFolder(q(path("folder"))));
    EXPECT_TRUE(namesIn(path("folder")).empty());
    EXPECT_FALSE(handler.cleanupFolder(q(path("missing"))));
    EXPECT_EQ(handler.count(-2, "Can't find folder: "), 1);
}

TEST_F(FileHandlerRemoveTest, TrashNamesCountUpBehindTheWholeName)
{
    const std::string data = path("xdg-data");
    ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((data + "/Trash").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((data + "/Trash/files").c_str(), 0700), 0);
    const char* saved = getenv("XDG_DATA_HOME");
    const std::string previous = saved ? saved : "";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    RecordingHandler handler;
    for (int round = 0; round < 3; ++round) {
        writeFile(path("note.txt"), "round " + std::to_string(round));
        EXPECT_TRUE(handler.moveToTrash(q(path("note.txt")))) << handler.dump();
    }
    if (saved)
        setenv("XDG_DATA_HOME", previous.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(namesIn(data + "/Trash/files"), (std::set<std::string>{"note.txt", "note.txt(1)", "note.txt(2)"}));
    EXPECT_EQ(readFile(data + "/Trash/files/note.txt(2)"), "round 2");
}

// Without a Trash folder nothing moves, and the move says so.
TEST_F(FileHandlerRemoveTest, WithoutATrashFolderNothingIsMovedToTrash)
{
    const std::string data = path("xdg-empty");
    ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
    const char* saved = getenv("XDG_DATA_HOME");
    const std::string previous = saved ? saved : "";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    writeFile(path("note.txt"), "stays");
    RecordingHandler handler;
    EXPECT_FALSE(handler.moveToTrash(q(path("note.txt"))));
    if (saved)
        setenv("XDG_DATA_HOME", previous.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(readFile(path("note.txt")), "stays");
}

// An item of another's that the user may remove but not write is removed; the owner's access it
// cannot be lent is named as refused.
TEST_F(FileHandlerRemoveTest, AnotherUsersFileIsRemovedNamingTheAccessRefused)
{
    ASSERT_EQ(chown(root.c_str(), test_support::kNobody, test_support::kNobody), 0);
    writeFile(path("roots"), "root's", 0644);
    EXPECT_EQ(test_support::RunAsNobody([&] {
                  RecordingHandler handler;
                  const bool removed = handler.remove(q(path("roots")), true);
                  const bool named = handler.count(-2, "Failed to set permissions for the file: " + path("roots") +
                                                           ". Permission denied") == 1;
                  if (!removed || !named)
                      std::fprintf(stderr, "%s", handler.dump().c_str());
                  return removed && named ? 0 : 1;
              }),
              0);
    EXPECT_FALSE(exists(path("roots")));
}

}  // namespace
}  // namespace filehandler_test
