// The take-back of a failed move across file systems, by either road, as the tree's owner and as
// root: what someone changed in the copy once it was placed stays (a new file at its top or in a
// subfolder, a file rewritten, the placed item swapped for another), what is unchanged goes, and the
// log says the destination may not be as it was. And what else a failed move says and leaves: its
// destination as it was before any copy began, another item put back in its place named, a source
// folder that kept part of itself with its own mode, and a source let go once its copy is whole.

#include <sys/mount.h>

#include <tuple>

#include "compat/macos/FileOperationCompat.h"
#include "tests/support/ChildProcess.h"
#include "FileHandlerFixture.h"

namespace filehandler_test {
namespace {

enum class AcrossRoad { Platform, Copy };

// A change someone makes in the placed copy `target` before the source's removal.
struct PlacedChange {
    const char* name;
    void (*change)(const std::string& target);
    // What the destination holds afterwards: the names at the copy's top, and in its "sub" (where
    // "sub" stays).
    std::set<std::string> top;
    std::set<std::string> sub;
    const char* named;  // what the copy road names as staying (among others), below the target ("" the target)
};

const PlacedChange kChanges[] = {
    {"ANewFileAtTheTop", [](const std::string& target) { writeFile(target + "/new", "new"); }, {"new"}, {}, "/new"},
    {"ANewFileInASubfolder",
     [](const std::string& target) { writeFile(target + "/sub/new", "new"); },
     {"sub"},
     {"b", "new"},
     "/sub"},
    {"AFileRewritten", [](const std::string& target) { writeFile(target + "/a", "rewritten"); }, {"a"}, {}, "/a"},
    {"ThePlacedItemSwapped",
     [](const std::string& target) {
         ASSERT_EQ(rename(target.c_str(), (target + "-placed").c_str()), 0);
         ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
         writeFile(target + "/a", "another's");
     },
     {"a"},
     {},
     ""},
};

void PrintTo(const PlacedChange& change, std::ostream* out)
{
    *out << change.name;
}

// Calls `change` once, just before the removal of the source `source` begins.
class ChangeBeforeSourceRemoval : public RecordingHandler {
public:
    std::string source;
    std::function<void()> change;
    bool remove(const QString& path, bool flag) override
    {
        if (change && path.toStdString() == source)
            std::exchange(change, nullptr)();
        return RecordingHandler::remove(path, flag);
    }
};

class FileHandlerTakeBackTest : public FileHandlerTest,
                                public ::testing::WithParamInterface<std::tuple<AcrossRoad, PlacedChange, bool>> {};

TEST_P(FileHandlerTakeBackTest, KeepsWhatChangedInTheCopyOnceItWasPlaced)
{
    const auto& [road, change, asOwner] = GetParam();
    for (const std::string& folder : {root, shm})
        ASSERT_EQ(chown(folder.c_str(), test_support::kNobody, test_support::kNobody), 0);
    const std::string source = path("tree"), target = shm + "/tree";
    ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
    writeFile(source + "/a", "a");
    ASSERT_EQ(mkdir((source + "/sub").c_str(), 0755), 0);
    writeFile(source + "/sub/b", "b");
    ASSERT_EQ(std::system(("chown -R nobody:nogroup '" + source + "'").c_str()), 0);
    // The source cannot go: nothing of it is taken, so the copy is taken back.
    if (!makeImmutable(source + "/sub") || !makeImmutable(source))
        GTEST_SKIP() << "the file system here does not keep the immutable flag";
    const auto move = [&] {
        ChangeBeforeSourceRemoval handler;
        handler.source = source;
        handler.change = [&] { change.change(target); };
        FSCompatSetBeforeSourceRemoval([&](const std::string&) {
            if (handler.change)
                std::exchange(handler.change, nullptr)();
        });
        const bool moved = handler.rename(q(source), q(target), true, nullptr, road == AcrossRoad::Copy);
        const std::string named = "The item stays, as it changed or came after the move placed it: " + target;
        const bool said = handler.count(-2, "The destination may not be as it was: " + target) == 1 &&
                          handler.count(-2, "The destination is as it was: ") == 0 &&
                          (road == AcrossRoad::Platform || handler.count(-1, named + change.named) >= 1);
        if (moved || !said)
            std::fprintf(stderr, "%s", handler.dump().c_str());
        return moved ? 1 : said ? 0 : 2;
    };
    EXPECT_EQ(asOwner ? test_support::RunAsNobody(move) : test_support::RunInChild(move), 0);
    ASSERT_TRUE(setImmutable(source, false) && setImmutable(source + "/sub", false));
    EXPECT_EQ(namesIn(source), (std::set<std::string>{"a", "sub"}));
    EXPECT_EQ(readFile(source + "/sub/b"), "b");
    EXPECT_EQ(namesIn(target), change.top);
    if (!change.sub.empty()) {
        EXPECT_EQ(namesIn(target + "/sub"), change.sub);
        EXPECT_EQ(readFile(target + "/sub/new"), "new");
    }
    if (change.top.count("new")) {
        EXPECT_EQ(readFile(target + "/new"), "new");
    }
    if (std::string(change.name) == "AFileRewritten") {
        EXPECT_EQ(readFile(target + "/a"), "rewritten");
    }
    if (std::string(change.name) == "ThePlacedItemSwapped") {
        EXPECT_EQ(readFile(target + "/a"), "another's");
        EXPECT_EQ(namesIn(target + "-placed"), (std::set<std::string>{"a", "sub"})) << "the placed copy moved away";
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, FileHandlerTakeBackTest,
                         ::testing::Combine(::testing::Values(AcrossRoad::Platform, AcrossRoad::Copy),
                                            ::testing::ValuesIn(kChanges), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<FileHandlerTakeBackTest::ParamType>& info) {
                             return std::string(std::get<0>(info.param) == AcrossRoad::Copy ? "ByCopy" : "ByPlatform") +
                                    std::get<1>(info.param).name + (std::get<2>(info.param) ? "AsOwner" : "AsRoot");
                         });

class FileHandlerReadOnlyDestinationTest : public FileHandlerTest,
                                           public ::testing::WithParamInterface<std::tuple<AcrossRoad, bool>> {};

// A destination on a read-only mount that holds an old target: the move fails before any copy, and
// says the destination is as it was; the old target and the source are as they were.
TEST_P(FileHandlerReadOnlyDestinationTest, FailsSayingTheDestinationIsAsItWas)
{
    const auto& [road, asOwner] = GetParam();
    ASSERT_EQ(chown(root.c_str(), test_support::kNobody, test_support::kNobody), 0);
    const std::string source = path("tree"), mounted = path("mounted"), target = mounted + "/tree";
    ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
    writeFile(source + "/a", "a");
    ASSERT_EQ(std::system(("chown -R nobody:nogroup '" + source + "'").c_str()), 0);
    const int status = runOnPrivateMount(mounted, "tmpfs", "mode=0755,uid=65534,gid=65534", [&] {
        if (mkdir(target.c_str(), 0755) != 0 || chown(target.c_str(), test_support::kNobody, test_support::kNobody))
            return 10;
        writeFile(target + "/old", "old");
        if (mount(nullptr, mounted.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return 11;
        const auto move = [&] {
            RecordingHandler handler;
            const bool moved = handler.rename(q(source), q(target), true, nullptr, road == AcrossRoad::Copy);
            const bool said = handler.count(-2, "The destination is as it was: " + target) == 1;
            if (moved || !said)
                std::fprintf(stderr, "%s", handler.dump().c_str());
            return moved ? 1 : said ? 0 : 2;
        };
        const int moved = asOwner ? test_support::RunAsNobody(move) : test_support::RunInChild(move);
        const bool asItWas = namesIn(mounted) == std::set<std::string>{"tree"} &&
                             namesIn(target) == std::set<std::string>{"old"} && readFile(target + "/old") == "old";
        return moved | (asItWas ? 0 : 4);
    });
    if (status == kNoPrivateMount)
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(namesIn(source), std::set<std::string>{"a"});
}

INSTANTIATE_TEST_SUITE_P(Roads, FileHandlerReadOnlyDestinationTest,
                         ::testing::Combine(::testing::Values(AcrossRoad::Platform, AcrossRoad::Copy),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<FileHandlerReadOnlyDestinationTest::ParamType>& info) {
                             return std::string(std::get<0>(info.param) == AcrossRoad::Copy ? "ByCopy" : "ByPlatform") +
                                    (std::get<1>(info.param) ? "AsOwner" : "AsRoot");
                         });

class FileHandlerFailedMoveTest : public FileHandlerTest, public ::testing::WithParamInterface<AcrossRoad> {
protected:
    static constexpr int kNoImmutableFlag = 2;

    // A source "tree" holding "a" that cannot go (its folder is immutable), moved onto an old target
    // that holds "old"; `beforeRemoval` runs once, just before the source's removal. 0 when the move
    // failed saying `said` of its destination, 1 when it did not fail, or kNoImmutableFlag.
    int moveFailing(const std::function<void()>& beforeRemoval, const std::string& said)
    {
        const std::string source = path("tree"), target = shm + "/tree";
        EXPECT_EQ(mkdir(source.c_str(), 0755), 0);
        writeFile(source + "/a", "a");
        EXPECT_EQ(mkdir(target.c_str(), 0755), 0);
        writeFile(target + "/old", "old");
        if (!makeImmutable(source))
            return kNoImmutableFlag;
        ChangeBeforeSourceRemoval handler;
        handler.source = source;
        handler.change = beforeRemoval;
        FSCompatSetBeforeSourceRemoval([&](const std::string&) {
            if (handler.change)
                std::exchange(handler.change, nullptr)();
        });
        const bool moved = handler.rename(q(source), q(target), true, nullptr, GetParam() == AcrossRoad::Copy);
        FSCompatSetBeforeSourceRemoval(nullptr);
        setImmutable(source, false);
        EXPECT_EQ(handler.count(-2, said + target), 1) << handler.dump();
        return moved ? 1 : 0;
    }
};

// The old target set aside while the move ran was replaced by another item, which the failed move
// put back in its place: the destination is not as it was, though an item of that name is there.
TEST_P(FileHandlerFailedMoveTest, ThatPutAnotherItemBackSaysTheDestinationMayNotBeAsItWas)
{
    const std::string target = shm + "/tree";
    const int failed = moveFailing(
        [&] {
            for (const std::string& name : namesIn(shm)) {
                if (name.rfind(".~#~_del_", 0) != 0)
                    continue;
                ASSERT_EQ(rename((shm + "/" + name).c_str(), (shm + "/elsewhere").c_str()), 0);
                ASSERT_EQ(mkdir((shm + "/" + name).c_str(), 0755), 0);
                writeFile(shm + "/" + name + "/old", "another");
            }
        },
        "The destination may not be as it was: ");
    if (failed == kNoImmutableFlag)
        GTEST_SKIP() << "the file system here does not keep the immutable flag";
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(readFile(target + "/old"), "another");
    EXPECT_EQ(readFile(shm + "/elsewhere/old"), "old");
}

// A source file is let go once its copy is whole: a writer who opens it before the source's removal
// is not kept waiting for a lease of the move's.
TEST_P(FileHandlerFailedMoveTest, LetsTheSourceGoOnceItsCopyIsWhole)
{
    const std::string source = path("file"), target = shm + "/file";
    writeFile(source, "data");
    int opened = -1;
    ChangeBeforeSourceRemoval handler;
    handler.source = source;
    handler.change = [&] {
        opened = open(source.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (opened >= 0)
            close(opened);
    };
    FSCompatSetBeforeSourceRemoval([&](const std::string&) {
        if (handler.change)
            std::exchange(handler.change, nullptr)();
    });
    EXPECT_TRUE(handler.rename(q(source), q(target), true, nullptr, GetParam() == AcrossRoad::Copy)) << handler.dump();
    FSCompatSetBeforeSourceRemoval(nullptr);
    EXPECT_GE(opened, 0) << "the writer found the source still leased: " << strerror(errno);
    EXPECT_EQ(readFile(target), "data");
}

// A source folder its owner may not write to, part of which stays (an immutable file), keeps its own
// mode: the access its removal lent is given back.
TEST_P(FileHandlerFailedMoveTest, ThatKeptPartOfASourceFolderGivesItsModeBack)
{
    ASSERT_EQ(chown(root.c_str(), test_support::kNobody, test_support::kNobody), 0);
    ASSERT_EQ(chown(shm.c_str(), test_support::kNobody, test_support::kNobody), 0);
    const std::string source = path("tree"), target = shm + "/tree";
    ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
    writeFile(source + "/goes", "goes");
    writeFile(source + "/stays", "stays");
    ASSERT_EQ(std::system(("chown -R nobody:nogroup '" + source + "'").c_str()), 0);
    ASSERT_EQ(chmod(source.c_str(), 0500), 0);
    if (!makeImmutable(source + "/stays"))
        GTEST_SKIP() << "the file system here does not keep the immutable flag";
    EXPECT_EQ(test_support::RunAsNobody([&] {
                  RecordingHandler handler;
                  return handler.rename(q(source), q(target), true, nullptr, GetParam() == AcrossRoad::Copy) ? 1 : 0;
              }),
              0);
    ASSERT_TRUE(setImmutable(source + "/stays", false));
    EXPECT_EQ(modeOf(source), 0500u);
    EXPECT_EQ(namesIn(source), std::set<std::string>{"stays"});
    EXPECT_EQ(readFile(target + "/goes"), "goes");
}

INSTANTIATE_TEST_SUITE_P(Roads, FileHandlerFailedMoveTest, ::testing::Values(AcrossRoad::Platform, AcrossRoad::Copy),
                         [](const ::testing::TestParamInfo<AcrossRoad>& info) {
                             return std::string(info.param == AcrossRoad::Copy ? "ByCopy" : "ByPlatform");
                         });

}  // namespace
}  // namespace filehandler_test
