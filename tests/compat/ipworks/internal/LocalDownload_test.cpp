// Tests of the local file every download writes, at the very moment of its commit: the kit's own
// renames are stopped in this program, so that another item can be swapped in just before one, or a
// file system without the exchange rename can be played; another process's renamer runs in a loop
// through the name; and the metadata the placed file takes (attributes, the locked flag) is checked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "compat/ipworks/internal/LocalDownload.h"
#include "compat/macos/FileMetadataCompat.h"
#include "network/core/GNFactory.h"
#include "network/http/GNHTTPImp.h"
#include "tests/network/support/NetworkTestSupport.h"
#include "tests/network/support/ScriptedHttpServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace {

// What the stopped renames do: `before` runs just before the kit's rename call number `at`, `after`
// just after it succeeded; `noExchange` answers the exchange and no-replace flags with EINVAL, as a
// file system without them does.
struct RenameStop {
    std::atomic<bool> armed{false};
    bool noExchange = false;
    int at = 0;
    bool onward = false;  // `before` runs before every call from `at` on
    int calls = 0;
    std::function<void()> before;
    std::function<void()> after;

    void Disarm()
    {
        armed = false;
        noExchange = false;
        at = calls = 0;
        onward = false;
        before = after = nullptr;
    }
};
RenameStop stop;

int RealRenameAt2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    return int(syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}

int StoppedRename(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    if (!stop.armed)
        return RealRenameAt2(fromFolder, from, toFolder, to, flags);
    const int call = ++stop.calls;
    const bool chosen = call == stop.at;
    if ((chosen || (stop.onward && call > stop.at)) && stop.before)
        stop.before();
    if (stop.noExchange && (flags & (RENAME_EXCHANGE | RENAME_NOREPLACE))) {
        errno = EINVAL;
        return -1;
    }
    const int result = RealRenameAt2(fromFolder, from, toFolder, to, flags);
    if (chosen && result == 0 && stop.after)
        stop.after();
    return result;
}

}  // namespace

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    return StoppedRename(fromFolder, from, toFolder, to, flags);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    return StoppedRename(fromFolder, from, toFolder, to, 0);
}

namespace {

using test_support::EntriesOf;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::WriteFile;

constexpr uid_t kThirdUser = 4701;

void Exchange(const std::string& first, const std::string& second)
{
    ASSERT_EQ(RealRenameAt2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE), 0);
}

std::string Attribute(const std::string& path, const char* name)
{
    char value[256];
    const ssize_t length = lgetxattr(path.c_str(), name, value, sizeof value);
    return length < 0 ? std::string() : std::string(value, size_t(length));
}

class LocalDownloadTest : public ::testing::Test {
protected:
    void TearDown() override { stop.Disarm(); }
    void Arm(bool noExchange, int at, std::function<void()> before, std::function<void()> after = {})
    {
        stop.noExchange = noExchange;
        stop.at = at;
        stop.calls = 0;
        stop.before = std::move(before);
        stop.after = std::move(after);
        stop.armed = true;
    }

    TempFolder base_;
};

enum class Road { Exchange, WithoutExchange };
enum class Swapped { File, Link, Folder };

// Which of the commit's renames the swap comes before: the first (the exchange, or where there is
// none, the exchange answered EINVAL), the setting aside of the item decided, or the placing.
enum class Moment { FirstRename = 1, SettingAside = 2, Placing = 4 };

using CommitRow = std::tuple<Road, Swapped, Moment>;

class CommitStopTest : public LocalDownloadTest, public ::testing::WithParamInterface<CommitRow> {};

// Another item swapped in at the very moment of each rename of the commit, on either road: the
// commit fails with the changed destination, the name holds the item swapped in, the item decided
// is where the swap put it, or where it was set aside when the swap took its free name, and nothing
// else of the download is left.
TEST_P(CommitStopTest, AnItemSwappedInAtTheRenameIsNeverReplaced)
{
    const auto [road, swapped, moment] = GetParam();
    const std::string name = base_ / "name.bin";
    const std::string prepared = base_ / "prepared";
    WriteFile(name, "decided", 0640);
    switch (swapped) {
    case Swapped::File:
        WriteFile(prepared, "swapped", 0666);
        break;
    case Swapped::Link:
        ASSERT_EQ(symlink("name.bin", prepared.c_str()), 0);
        break;
    case Swapped::Folder:
        ASSERT_EQ(mkdir(prepared.c_str(), 0755), 0);
        break;
    }
    struct stat swappedStatus {};
    ASSERT_EQ(lstat(prepared.c_str(), &swappedStatus), 0);

    ipworks::LocalDownload download;
    ASSERT_EQ(download.Open(name), 0);
    ASSERT_EQ(download.Write("downloaded", 10), 0);
    Arm(road == Road::WithoutExchange, int(moment), [&] {
        if (moment == Moment::Placing)
            ASSERT_EQ(RealRenameAt2(AT_FDCWD, prepared.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE), 0);
        else
            Exchange(prepared, name);
    });
    EXPECT_EQ(download.Commit(true), ESTALE);
    stop.armed = false;

    struct stat now {};
    ASSERT_EQ(lstat(name.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, swappedStatus.st_ino);
    std::vector<std::string> expected{"name.bin"};
    if (moment == Moment::Placing) {
        // The name was free for a moment only where no exchange exists: the item decided waits
        // under the name the failure gives, never gone.
        ASSERT_FALSE(download.KeptAside().empty());
        EXPECT_EQ(ReadFile(base_ / download.KeptAside()), "decided");
        expected.push_back(download.KeptAside());
    } else {
        EXPECT_EQ(ReadFile(prepared), "decided");
        EXPECT_TRUE(download.KeptAside().empty());
        expected.push_back("prepared");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(EntriesOf(base_.Path(), true), expected);
}

std::string CommitRowName(const ::testing::TestParamInfo<CommitRow>& info)
{
    static const char* const kRoads[] = {"Exchange", "WithoutExchange"};
    static const char* const kSwapped[] = {"File", "Link", "Folder"};
    const Moment moment = std::get<2>(info.param);
    return std::string(kRoads[int(std::get<0>(info.param))]) + "_" + kSwapped[int(std::get<1>(info.param))] + "_" +
           (moment == Moment::FirstRename    ? "FirstRename"
            : moment == Moment::SettingAside ? "SettingAside"
                                             : "Placing");
}

INSTANTIATE_TEST_SUITE_P(ExchangeRoad, CommitStopTest,
                         ::testing::Combine(::testing::Values(Road::Exchange),
                                            ::testing::Values(Swapped::File, Swapped::Link, Swapped::Folder),
                                            ::testing::Values(Moment::FirstRename)),
                         CommitRowName);
INSTANTIATE_TEST_SUITE_P(RoadWithoutExchange, CommitStopTest,
                         ::testing::Combine(::testing::Values(Road::WithoutExchange),
                                            ::testing::Values(Swapped::File, Swapped::Link, Swapped::Folder),
                                            ::testing::Values(Moment::FirstRename, Moment::SettingAside,
                                                              Moment::Placing)),
                         CommitRowName);

class CommitRoadTest : public LocalDownloadTest, public ::testing::WithParamInterface<Road> {};

// Undisturbed, both roads replace the file decided, which keeps its mode, attributes and locked
// flag, and leave nothing beside it.
TEST_P(CommitRoadTest, BothRoadsReplaceTheFileDecided)
{
    const std::string name = base_ / "name.bin";
    WriteFile(name, "decided", 0640);
    ASSERT_EQ(lsetxattr(name.c_str(), "user.note", "kept", 4, 0), 0);
    ASSERT_EQ(FSCompatUpdateMetadata(name, false, [](FSCompatMetadata& metadata) { metadata.locked = true; }), 0);
    ipworks::LocalDownload download;
    ASSERT_EQ(download.Open(name), 0);
    ASSERT_EQ(download.Write("downloaded", 10), 0);
    Arm(GetParam() == Road::WithoutExchange, 0, {});
    EXPECT_EQ(download.Commit(true), 0);
    EXPECT_EQ(ReadFile(name), "downloaded");
    EXPECT_EQ(test_support::ModeOf(name), 0640u);
    EXPECT_EQ(Attribute(name, "user.note"), "kept");
    // Only a road that asks for it leaves the file unlocked.
    EXPECT_TRUE(FSCompatIsLocked(name, false));
    EXPECT_EQ(EntriesOf(base_.Path(), true), std::vector<std::string>{"name.bin"});
}

INSTANTIATE_TEST_SUITE_P(Roads, CommitRoadTest, ::testing::Values(Road::Exchange, Road::WithoutExchange),
                         [](const ::testing::TestParamInfo<Road>& info) {
                             return std::string(info.param == Road::Exchange ? "Exchange" : "WithoutExchange");
                         });

class RenamerLoopTest : public LocalDownloadTest, public ::testing::WithParamInterface<Road> {};

// Another process exchanges the name with its own second name in a loop while downloads commit:
// a commit that succeeded put the download at one of the two names, and one that failed left the
// bytes it decided to replace at one of them (or, where it says so, aside). No sibling is left.
TEST_P(RenamerLoopTest, NoFailureLeavesTheDecidedBytesGone)
{
    const std::string name = base_ / "name.bin";
    const std::string other = base_ / "other.bin";
    std::atomic<bool> running{true};
    std::mutex turn;
    bool paused = true;
    std::thread renamer([&] {
        while (running) {
            {
                const std::lock_guard<std::mutex> hold(turn);
                if (!paused)
                    RealRenameAt2(AT_FDCWD, name.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
            }
            std::this_thread::yield();
        }
    });
    const auto pause = [&](bool value) {
        const std::lock_guard<std::mutex> hold(turn);
        paused = value;
    };
    int failures = 0;
    for (int round = 0; round < 200; ++round) {
        WriteFile(name, "first " + std::to_string(round));
        WriteFile(other, "second " + std::to_string(round));
        pause(false);
        ipworks::LocalDownload download;
        int error = download.Open(name);
        std::string decided;
        if (error == 0) {
            const int fd = download.OpenFoundForReading();
            ASSERT_GE(fd, 0);
            char bytes[64];
            const ssize_t got = read(fd, bytes, sizeof bytes);
            close(fd);
            decided.assign(bytes, size_t(std::max<ssize_t>(got, 0)));
            error = download.Write("downloaded", 10);
        }
        Arm(GetParam() == Road::WithoutExchange, 0, {});
        if (error == 0)
            error = download.Commit(true);
        stop.armed = false;
        pause(true);
        std::vector<std::string> found{ReadFile(name), ReadFile(other)};
        if (!download.KeptAside().empty())
            found.push_back(ReadFile(base_ / download.KeptAside()));
        const auto holds = [&](const std::string& bytes) {
            return std::find(found.begin(), found.end(), bytes) != found.end();
        };
        if (error == 0) {
            EXPECT_TRUE(holds("downloaded")) << round;
        } else {
            ++failures;
            EXPECT_EQ(error, ESTALE) << round;
            EXPECT_TRUE(holds(decided)) << round << ": " << decided;
        }
        for (const std::string& entry : EntriesOf(base_.Path(), true))
            EXPECT_TRUE(entry == "name.bin" || entry == "other.bin" || entry == download.KeptAside()) << entry;
        for (const std::string& entry : EntriesOf(base_.Path(), true))
            if (entry != "name.bin" && entry != "other.bin")
                unlink((base_ / entry).c_str());
    }
    running = false;
    renamer.join();
    RecordProperty("failures", failures);
}

INSTANTIATE_TEST_SUITE_P(Roads, RenamerLoopTest, ::testing::Values(Road::Exchange, Road::WithoutExchange),
                         [](const ::testing::TestParamInfo<Road>& info) {
                             return std::string(info.param == Road::Exchange ? "Exchange" : "WithoutExchange");
                         });

// An ordinary caller that may replace its file but not read its attributes (a mirror that checks
// the mode bits alone refuses a reader its ACL admits the same way) cannot carry them: the
// replacement is refused and the file keeps everything. Root carries them.
TEST_F(LocalDownloadTest, AReplacementThatCannotCarryAnAttributeSaysSo)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file to an ordinary user";
    ASSERT_EQ(chmod(base_.Path().c_str(), 0777), 0);
    const std::string name = base_ / "name.bin";
    WriteFile(name, "decided", 0200);
    ASSERT_EQ(lsetxattr(name.c_str(), "user.note", "kept", 4, 0), 0);
    ASSERT_EQ(chown(name.c_str(), test_support::kNobody, test_support::kNobody), 0);
    const int refused = test_support::RunAsNobody([&] {
        ipworks::LocalDownload download;
        if (download.Open(name) != 0 || download.Write("downloaded", 10) != 0)
            return 1;
        return download.Commit(true) == ipworks::LocalDownload::kAttributesNotCarried ? 0 : 2;
    });
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(ReadFile(name), "decided");
    EXPECT_EQ(Attribute(name, "user.note"), "kept");
    EXPECT_EQ(EntriesOf(base_.Path(), true), std::vector<std::string>{"name.bin"});

    ipworks::LocalDownload download;
    ASSERT_EQ(download.Open(name), 0);
    ASSERT_EQ(download.Write("downloaded", 10), 0);
    EXPECT_EQ(download.Commit(true), 0);
    EXPECT_EQ(Attribute(name, "user.note"), "kept");
}

// What killed downloads left beside a file goes with the next download to it: only the kit's own
// hidden siblings, only the caller's, and only those no running download holds. Names like them,
// the kit's items set aside, another user's sibling, a link and a folder stay.
TEST_F(LocalDownloadTest, TheNextDownloadRemovesOnlyTheKitsOwnLeftSiblings)
{
    const std::string name = base_ / "name.bin";
    WriteFile(name, "decided", 0640);
    const std::string left = ".~#~download-0123456789abcdef.tmp";
    WriteFile(base_ / left, "left", 0600);
    const std::vector<std::string> kept{
        ".~#~download-0123456789ABCDEF.tmp",   // not a tag the kit draws
        ".~#~download-0123456789abcde.tmp",    // a tag too short
        ".~#~download-0123456789abcdefg.tmp",  // a tag too long
        ".~#~download-0123456789abcdef.old",   // set aside by a download, never removed
        ".~#~downloaf-0123456789abcdef.tmp",   // another stem
        ".~#~download-0123456789abcdef.tmq",   // another suffix
    };
    for (const std::string& entry : kept)
        WriteFile(base_ / entry, "mine", 0600);
    const std::string theirs = ".~#~download-theirs0123456789.tmp";
    WriteFile(base_ / theirs, "theirs", 0600);
    ASSERT_EQ(chown((base_ / theirs).c_str(), kThirdUser, kThirdUser), 0);
    const std::string running = ".~#~download-running012345678.tmp";
    WriteFile(base_ / running, "running", 0600);
    const int held = open((base_ / running).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const std::string link = ".~#~download-link012345678901.tmp";
    ASSERT_EQ(symlink("name.bin", (base_ / link).c_str()), 0);
    const std::string folder = ".~#~download-folder0123456789.tmp";
    ASSERT_EQ(mkdir((base_ / folder).c_str(), 0700), 0);

    const size_t descriptors = EntriesOf("/proc/self/fd").size();
    ipworks::LocalDownload download;
    ASSERT_EQ(download.Open(name), 0);
    // The look through the folder keeps nothing open: the decision holds its folder and item only.
    EXPECT_EQ(EntriesOf("/proc/self/fd").size(), descriptors + 2);
    close(held);
    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {"name.bin", theirs, running, link, folder});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(EntriesOf(base_.Path(), true), expected);
    // A download that is itself running keeps its sibling from the next one's clean-up.
    ASSERT_EQ(download.Write("downloaded", 10), 0);
    ipworks::LocalDownload next;
    ASSERT_EQ(next.Open(name), 0);
    EXPECT_EQ(download.Commit(true), 0);
    EXPECT_EQ(ReadFile(name), "downloaded");
}

// What a download may not write into is refused when it is decided, and nothing is made.
TEST_F(LocalDownloadTest, OpenRefusesWhatItMayNotWriteInto)
{
    const std::string file = base_ / "file.bin";
    WriteFile(file, "mine", 0640);
    ASSERT_EQ(mkdir((base_ / "folder").c_str(), 0755), 0);
    const struct {
        std::string target;
        bool replace;
        int error;
    } kRows[] = {
        {base_ / "folder", true, EISDIR},
        {base_ / "folder/", true, EISDIR},
        {file, false, EEXIST},
        {"", true, ENOENT},
        {base_ / "file.bin/inside", true, ENOTDIR},
        {base_ / "missing/new.bin", true, ENOENT},
    };
    for (const auto& row : kRows) {
        ipworks::LocalDownload download;
        EXPECT_EQ(download.Open(row.target, row.replace), row.error) << row.target;
        EXPECT_FALSE(download.IsOpen()) << row.target;
    }
    EXPECT_EQ(EntriesOf(base_.Path(), true), (std::vector<std::string>{"file.bin", "folder"}));
    EXPECT_EQ(ReadFile(file), "mine");
}

// A name free when the download was decided and taken while it ran keeps what took it: with
// replace the destination changed, without it the file exists; no sibling is left.
TEST_F(LocalDownloadTest, AFreeNameTakenMeanwhileIsNeverReplaced)
{
    for (const bool replace : {true, false}) {
        const std::string name = base_ / "name.bin";
        unlink(name.c_str());
        ipworks::LocalDownload download;
        ASSERT_EQ(download.Open(name), 0);
        ASSERT_EQ(download.Write("downloaded", 10), 0);
        WriteFile(name, "came", 0600);
        EXPECT_EQ(download.Commit(replace), replace ? ESTALE : EEXIST);
        EXPECT_EQ(ReadFile(name), "came");
        EXPECT_EQ(EntriesOf(base_.Path(), true), std::vector<std::string>{"name.bin"});
    }
}

// A renamer that keeps the download's own sibling away from the name while the commit gives back
// what it met: the giving back ends, whatever it holds last is kept under a hidden name the failure
// gives, and nothing of anyone's is removed.
TEST_F(LocalDownloadTest, AGivingBackThatNeverGetsItsSiblingBackRemovesNothing)
{
    const std::string name = base_ / "name.bin";
    const std::string prepared = base_ / "prepared";
    const std::string away = base_ / "away";
    WriteFile(name, "decided", 0640);
    WriteFile(prepared, "swapped", 0640);
    WriteFile(away, "other", 0640);
    ipworks::LocalDownload download;
    ASSERT_EQ(download.Open(name), 0);
    ASSERT_EQ(download.Write("downloaded", 10), 0);
    Arm(false, 1, [&] {
        if (stop.calls == 1)
            Exchange(prepared, name);
        else if (ReadFile(name) == "downloaded")
            Exchange(away, name);
    });
    stop.onward = true;
    EXPECT_EQ(download.Commit(true), ESTALE);
    stop.Disarm();
    ASSERT_FALSE(download.KeptAside().empty());
    std::vector<std::string> contents;
    for (const std::string& entry : EntriesOf(base_.Path(), true))
        contents.push_back(ReadFile(base_ / entry));
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"decided", "downloaded", "other", "swapped"}));
    for (const std::string& entry : EntriesOf(base_.Path(), true))
        EXPECT_EQ(entry.find(".tmp"), std::string::npos) << entry;
}

// A device at the name takes the bytes as it stands, and the download is done with it once
// committed.
TEST_F(LocalDownloadTest, ADeviceIsWrittenIntoAsItStands)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a device node";
    const std::string name = base_ / "null";
    ASSERT_EQ(mknod(name.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ipworks::LocalDownload download;
    ASSERT_EQ(download.Open(name), 0);
    EXPECT_TRUE(download.WritesInPlace());
    ASSERT_EQ(download.Write("downloaded", 10), 0);
    EXPECT_EQ(download.Commit(true), 0);
    EXPECT_FALSE(download.IsOpen());
    struct stat status {};
    ASSERT_EQ(lstat(name.c_str(), &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    EXPECT_EQ(EntriesOf(base_.Path(), true), std::vector<std::string>{"null"});
}

class LockedDestinationTest : public network_test::KitTest {
protected:
    void TearDown() override { stop.Disarm(); }
    TempFolder base_;
};

// The locked flag a plain HTTP download clears is the placed file's, through its own descriptor:
// an item that takes the name right after the placement keeps its own flag, and nothing looks the
// name up again.
TEST_F(LockedDestinationTest, TheFlagIsClearedOnTheFilePlacedNotByItsName)
{
    networktest::ScriptedHttpServer server;
    ASSERT_TRUE(server.IsRunning());
    const std::string name = base_ / "name.bin";
    const std::string prepared = base_ / "prepared";
    WriteFile(name, "decided", 0640);
    WriteFile(prepared, "theirs", 0640);
    const auto lock = [](const std::string& path) {
        return FSCompatUpdateMetadata(path, false, [](FSCompatMetadata& metadata) { metadata.locked = true; });
    };
    ASSERT_EQ(lock(name), 0);
    ASSERT_EQ(lock(prepared), 0);
    stop.at = 1;
    stop.calls = 0;
    stop.after = [&] { Exchange(prepared, name); };
    stop.armed = true;
    std::unique_ptr<GNHTTPImp> client(GNGetFactory()->CreateHTTP(false, false));
    client->SetURL(GString(server.Url("/bytes/1000").c_str()));
    EXPECT_EQ(network_test::CodeRaisedBy([&] { client->DownloadToFile(network_test::PathOf(name), nullptr); }), 0);
    stop.armed = false;
    EXPECT_EQ(ReadFile(name), "theirs");
    EXPECT_TRUE(FSCompatIsLocked(name, false));
    EXPECT_EQ(ReadFile(prepared), networktest::ScriptedBodyBytes(1000));
    EXPECT_FALSE(FSCompatIsLocked(prepared, false));
}

}  // namespace
