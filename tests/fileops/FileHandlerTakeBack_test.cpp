// The take-back of a failed move across file systems, by either road, as the tree's owner and as
// root: what someone changed in the copy once it was placed stays (a new file at its top or in a
// subfolder, a file rewritten, the placed item swapped for another), what is unchanged goes, and the
// log says the destination may not be as it was. And a move that fails before its copy begins says
// whether its destination is as it was.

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
};

const PlacedChange kChanges[] = {
    {"ANewFileAtTheTop", [](const std::string& target) { writeFile(target + "/new", "new"); }, {"new"}, {}},
    {"ANewFileInASubfolder",
     [](const std::string& target) { writeFile(target + "/sub/new", "new"); },
     {"sub"},
     {"b", "new"}},
    {"AFileRewritten", [](const std::string& target) { writeFile(target + "/a", "rewritten"); }, {"a"}, {}},
    {"ThePlacedItemSwapped",
     [](const std::string& target) {
         ASSERT_EQ(rename(target.c_str(), (target + "-placed").c_str()), 0);
         ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
         writeFile(target + "/a", "another's");
     },
     {"a"},
     {}},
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
        const bool said = handler.count(-2, "The destination may not be as it was: " + target) == 1 &&
                          handler.count(-2, "The destination is as it was: ") == 0;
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

}  // namespace
}  // namespace filehandler_test
