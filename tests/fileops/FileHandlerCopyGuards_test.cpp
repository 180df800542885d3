// The copy's guards, each where one planted fault would go unseen otherwise: what an ordinary user
// may keep of another's file (the group alone, never a set-user-ID bit on a copy it could not give
// its owner), the access lent to open one's own unreadable items and given back, a folder that
// cannot be searched lent search where it is the copier's own and named as the one that fails where
// it is another's, the group a set-group-ID folder hands out, a FIFO swapped in for a listed file,
// and a folder moved away while the walk is below it.

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>

#include "tests/support/ChildProcess.h"
#include "FileHandlerFixture.h"

namespace filehandler_test {
namespace {

using FileHandlerCopyGuardsTest = FileHandlerTest;

constexpr uid_t kCopier = test_support::kNobody - 1;
constexpr gid_t kCopiersOtherGroup = 100;

// Runs `body` as a user of this test's own who also belongs to kCopiersOtherGroup.
int asCopier(const std::function<int()>& body)
{
    return test_support::RunInChild([&] {
        const gid_t groups[] = {kCopiersOtherGroup};
        if (setgroups(1, groups) != 0 || setgid(kCopier) != 0 || setuid(kCopier) != 0)
            return 250;
        return body();
    });
}

struct stat statusOf(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status;
}

TEST_F(FileHandlerCopyGuardsTest, AnOrdinaryUserKeepsWhatItMayGivesNothingMoreAndGivesBackWhatItLent)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to copy as a user of its own";
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    const std::string tree = path("tree");
    ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
    // Root's, in a group the copier belongs to: the owner cannot be given, the group can.
    writeFile(tree + "/group-only", "group", 0640);
    ASSERT_EQ(chown((tree + "/group-only").c_str(), 0, kCopiersOtherGroup), 0);
    writeFile(tree + "/set-user-id", "program", 04755);
    // The copier's own, which it may not read or list.
    writeFile(tree + "/own-0000", "mine", 0000);
    ASSERT_EQ(mkdir((tree + "/own-0300").c_str(), 0700), 0);
    writeFile(tree + "/own-0300/inner", "inner");
    ASSERT_EQ(chown((tree + "/own-0300").c_str(), kCopier, kCopier), 0);
    ASSERT_EQ(chown((tree + "/own-0300/inner").c_str(), kCopier, kCopier), 0);
    ASSERT_EQ(chmod((tree + "/own-0300").c_str(), 0300), 0);
    ASSERT_EQ(chown((tree + "/own-0000").c_str(), kCopier, kCopier), 0);
    ASSERT_EQ(chmod((tree + "/own-0000").c_str(), 0000), 0);
    const std::string dest = path("dest");
    ASSERT_EQ(mkdir(dest.c_str(), 0755), 0);
    ASSERT_EQ(chown(dest.c_str(), kCopier, kCopier), 0);

    for (const bool plain : {true, false}) {
        SCOPED_TRACE(plain ? "plain folders" : "one call");
        const std::string copy = dest + (plain ? "/plain" : "/whole");
        EXPECT_EQ(asCopier([&] {
                      RecordingHandler handler;
                      return handler.copyFolder(q(tree), q(copy), nullptr, nullptr, nullptr, plain) ? 0 : 1;
                  }),
                  0);
        EXPECT_EQ(statusOf(copy + "/group-only").st_gid, kCopiersOtherGroup) << "the group alone is kept";
        EXPECT_EQ(statusOf(copy + "/group-only").st_mode & 07777, 0640u);
        EXPECT_EQ(statusOf(copy + "/set-user-id").st_uid, kCopier);
        EXPECT_EQ(statusOf(copy + "/set-user-id").st_mode & 07777, 0755u) << "no set-user-ID bit on a copy of its own";
        EXPECT_EQ(statusOf(copy + "/own-0000").st_mode & 07777, 0000u);
        EXPECT_EQ(statusOf(copy + "/own-0300").st_mode & 07777, 0300u);
        EXPECT_EQ(readFile(copy + "/own-0300/inner"), "inner");
        // What was lent to open them is given back.
        EXPECT_EQ(statusOf(tree + "/own-0000").st_mode & 07777, 0000u);
        EXPECT_EQ(statusOf(tree + "/own-0300").st_mode & 07777, 0300u);
    }
}

// A folder of the copier's own that it may list but not search, or neither, is copied whole with
// its own mode, and has that mode back; one of another's that it may list but not search fails the
// copy, and the message names that folder, not the first item in it.
TEST_F(FileHandlerCopyGuardsTest, AFolderThatCannotBeSearchedIsLentSearchWhereItIsTheCopiersOwn)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to copy as a user of its own";
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    struct Case {
        mode_t mode;
        bool own;
    };
    for (const Case& c : {Case{0600, true}, Case{0000, true}, Case{0744, false}}) {
        for (const bool plain : {true, false}) {
            SCOPED_TRACE(std::to_string(c.mode) + (c.own ? " own" : " another's") + (plain ? " plain" : " whole"));
            const std::string tag = std::to_string(c.mode) + (plain ? "p" : "w");
            const std::string tree = path("tree" + tag);
            ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
            ASSERT_EQ(mkdir((tree + "/closed").c_str(), 0755), 0);
            writeFile(tree + "/closed/first", "first");
            ASSERT_EQ(mkdir((tree + "/closed/inner").c_str(), 0755), 0);
            writeFile(tree + "/closed/inner/second", "second");
            ASSERT_EQ(std::system(("chown -R " + std::to_string(kCopier) + " '" + tree + "'").c_str()), 0);
            if (!c.own) {
                ASSERT_EQ(chown((tree + "/closed").c_str(), 0, 0), 0);
            }
            ASSERT_EQ(chmod((tree + "/closed").c_str(), c.mode), 0);
            const std::string dest = path("dest" + tag);
            ASSERT_EQ(mkdir(dest.c_str(), 0755), 0);
            ASSERT_EQ(chown(dest.c_str(), kCopier, kCopier), 0);
            EXPECT_EQ(asCopier([&] {
                          RecordingHandler handler;
                          const bool copied =
                              handler.copyFolder(q(tree), q(dest + "/copy"), nullptr, nullptr, nullptr, plain);
                          if (c.own)
                              return copied ? 0 : 1;
                          if (copied)
                              return 2;
                          return handler.count(-2, plain ? "Can't copy dir: " + tree + "/closed. "
                                                         : "Error in AppleFiles::copyFile: " + tree + "/closed: ") == 1
                                     ? 0
                                     : 3;
                      }),
                      0);
            EXPECT_EQ(statusOf(tree + "/closed").st_mode & 07777, c.mode);
            if (!c.own) {
                EXPECT_FALSE(exists(dest + "/copy"));
                continue;
            }
            EXPECT_EQ(statusOf(dest + "/copy/closed").st_mode & 07777, c.mode);
            EXPECT_EQ(readFile(dest + "/copy/closed/first"), "first");
            EXPECT_EQ(readFile(dest + "/copy/closed/inner/second"), "second");
        }
    }
}

// In a folder that hands its group to new items, each copy still gets its source's group.
TEST_F(FileHandlerCopyGuardsTest, ASetGroupIdFolderDoesNotGiveTheCopyItsGroup)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the folder another group";
    const std::string tree = path("tree");
    ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((tree + "/sub").c_str(), 0755), 0);
    writeFile(tree + "/file", "file");
    writeFile(tree + "/sub/inner", "inner");
    const std::string dest = path("dest");
    ASSERT_EQ(mkdir(dest.c_str(), 0755), 0);
    ASSERT_EQ(chown(dest.c_str(), 0, kCopiersOtherGroup), 0);
    ASSERT_EQ(chmod(dest.c_str(), 02775), 0);
    RecordingHandler handler;
    ASSERT_TRUE(handler.copyFolder(q(tree), q(dest + "/plain"), nullptr, nullptr, nullptr, true)) << handler.dump();
    ASSERT_TRUE(handler.copyFolder(q(tree), q(dest + "/whole"), nullptr, nullptr, nullptr, false)) << handler.dump();
    ASSERT_TRUE(handler.copyFile(q(tree + "/file"), q(dest + "/file"), nullptr, nullptr, nullptr)) << handler.dump();
    for (const char* copy :
         {"plain", "plain/file", "plain/sub", "plain/sub/inner", "whole", "whole/file", "whole/sub/inner", "file"})
        EXPECT_EQ(statusOf(dest + "/" + copy).st_gid, 0u) << copy;
}

// Files listed in a folder become FIFOs before they are opened: the copy opens none of them to wait
// for a writer, and each arrives as a FIFO.
TEST_F(FileHandlerCopyGuardsTest, AListedFileSwappedForAFifoIsNeverWaitedOn)
{
    const std::string tree = path("tree");
    ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
    for (const char* name : {"a", "b", "c", "d"})
        writeFile(tree + "/" + name, name);
    const int status = test_support::RunInChild([&] {
        alarm(20);
        struct Swapper : RecordingHandler {
            std::string tree;
            bool swapped = false;
            bool keepAlive(QString& name, QFileInfo& info, QDir& folder, QString* text, void* context) override
            {
                if (!swapped) {
                    swapped = true;
                    for (const char* other : {"a", "b", "c", "d"}) {
                        if (name != QLatin1String(other)) {
                            unlink((tree + "/" + other).c_str());
                            mkfifo((tree + "/" + other).c_str(), 0644);
                        }
                    }
                }
                return RecordingHandler::keepAlive(name, info, folder, text, context);
            }
        } handler;
        handler.tree = tree;
        return handler.copyFolder(q(tree), q(path("copy")), nullptr, nullptr, nullptr, true) ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "-14: the copy waited on a FIFO until the alarm";
    int fifos = 0;
    for (const char* name : {"a", "b", "c", "d"})
        fifos += S_ISFIFO(statusOf(path("copy/") + name).st_mode);
    EXPECT_EQ(fifos, 3);
}

// Deeper than its open descriptors reach, the walk opens a folder above again through "..". A
// folder moved elsewhere meanwhile leads up to another folder there: the copy fails rather than go
// on in it.
TEST_F(FileHandlerCopyGuardsTest, AFolderMovedAwayWhileTheWalkIsBelowItFailsTheCopy)
{
    std::string chain = path("tree");
    ASSERT_EQ(mkdir(chain.c_str(), 0755), 0);
    std::vector<std::string> levels;
    for (int level = 0; level < 16; ++level) {
        chain += "/d" + std::to_string(level);
        ASSERT_EQ(mkdir(chain.c_str(), 0755), 0);
        levels.push_back(chain);
    }
    writeFile(chain + "/leaf", "leaf");
    const std::string elsewhere = path("elsewhere");
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    writeFile(elsewhere + "/intruder", "not the tree's");
    const int status = test_support::RunInChild([&] {
        if (!limitStackAndFiles(64))
            return 3;
        struct Mover : RecordingHandler {
            std::string from;
            std::string to;
            bool keepAlive(QString& name, QFileInfo& info, QDir& folder, QString* text, void* context) override
            {
                if (name == QLatin1String("leaf"))
                    ::rename(from.c_str(), to.c_str());
                return RecordingHandler::keepAlive(name, info, folder, text, context);
            }
        } handler;
        // A folder whose folder above the walk no longer holds open.
        handler.from = levels[4];
        handler.to = elsewhere + "/d4";
        return handler.copyFolder(q(path("tree")), q(path("copy")), nullptr, nullptr, nullptr, true) ? 0 : 1;
    });
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(exists(path("copy")));
}

}  // namespace
}  // namespace filehandler_test
