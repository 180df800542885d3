// Tests of where every download road puts its bytes (HTTP plain and resumed, FTP and SFTP straight
// into the file and staged under a name that is not ASCII), against the scripted HTTP server,
// pure-ftpd and sshd on loopback, as root and as an ordinary user: a link at the destination is
// followed only when it is the caller's or the folder owner's and only to a file, anything swapped
// in while the bytes arrive is neither written nor lends the download its owner, and the bytes
// that wait are their owner's alone.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/core/GProgressDisplay.h"
#include "base/files/GFileSystem.h"
#include "compat/ipworks/IPWorksSFTP.h"
#include "network/core/GNFactory.h"
#include "network/http/GNHTTPImp.h"
#include "network/transfer/GNFtpConnectionImp.h"
#include "network/transfer/GNIPWorksSFtpConnectionImp.h"
#include "tests/network/support/FtpServers.h"
#include "tests/network/support/NetworkTestSupport.h"
#include "tests/network/support/ScriptedHttpServer.h"
#include "tests/network/support/SshServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

using namespace network_test;

namespace {

using test_support::EntriesOf;

constexpr size_t kBodyBytes = 300000;
constexpr size_t kResumedFrom = 400;
constexpr uid_t kThirdUser = 4701;     // owns the file a link may lead to
constexpr uid_t kFolderWriter = 4702;  // may write the destination's folder, as the caller does

enum class Road { HttpPlain, HttpResumed, FtpDirect, FtpStaged, SftpDirect, SftpStaged };
enum class Destination { File, LinkToOwnFile, LinkToThirdUsersFile, DanglingLink, SwappedForLink, SwappedForFile };
enum class Caller { Root, Nobody };

const char* NameOf(Road road)
{
    static const char* const kNames[] = {"HttpPlain", "HttpResumed", "FtpDirect",
                                         "FtpStaged", "SftpDirect",  "SftpStaged"};
    return kNames[int(road)];
}

const char* NameOf(Destination destination)
{
    static const char* const kNames[] = {"File",         "LinkToOwnFile",  "LinkToThirdUsersFile",
                                         "DanglingLink", "SwappedForLink", "SwappedForFile"};
    return kNames[int(destination)];
}

// Not ASCII, so that the FTP and SFTP downloads are staged.
const std::string kStagedName = "/z\xc3\xaf"
                                "el.bin";

const auto kEveryRoad = ::testing::Values(Road::HttpPlain, Road::HttpResumed, Road::FtpDirect, Road::FtpStaged,
                                          Road::SftpDirect, Road::SftpStaged);

std::string RoadName(const ::testing::TestParamInfo<Road>& info)
{
    return NameOf(info.param);
}

// The kit's own error numbers, in thousands.
constexpr int32_t kKitErrors = 10111;

bool IsStaged(Road road)
{
    return road == Road::FtpStaged || road == Road::SftpStaged;
}

struct Status {
    bool exists = false;
    bool link = false;
    uid_t uid = 0;
    mode_t mode = 0;
};

Status StatusOf(const std::string& path)
{
    struct stat info {};
    Status status;
    if (lstat(path.c_str(), &info) != 0)
        return status;
    status.exists = true;
    status.link = S_ISLNK(info.st_mode);
    status.uid = info.st_uid;
    status.mode = info.st_mode & 07777;
    return status;
}

void Own(const std::string& path, uid_t uid, mode_t mode)
{
    ASSERT_EQ(lchown(path.c_str(), uid, uid), 0) << path;
    struct stat info {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    if (!S_ISLNK(info.st_mode)) {
        ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
    }
}

// Does what the other user who may write the folder does once the bytes flow, after the
// destination was decided: renames the item it prepared over the destination.
class SwappingDisplay : public GProgressDisplay {
public:
    SwappingDisplay(std::string prepared, std::string destination)
        : prepared_(std::move(prepared)), destination_(std::move(destination))
    {
    }
    bool swapped = false;

protected:
    void OnPositionChanged(int32_t position) override
    {
        if (!swapped && position > 0 && !prepared_.empty())
            swapped = rename(prepared_.c_str(), destination_.c_str()) == 0;
    }
    void OnRangeChanged(int32_t) override {}
    void OnTextChanged() override {}

private:
    std::string prepared_;
    std::string destination_;
};

// The servers each road needs, started once per test program.
class Servers {
public:
    std::string body = networktest::ScriptedBodyBytes(kBodyBytes);

    networktest::ScriptedHttpServer& Http()
    {
        if (!http_)
            http_ = std::make_unique<networktest::ScriptedHttpServer>();
        return *http_;
    }
    networktest::PureFtpdServer& Ftp()
    {
        if (!ftp_) {
            ftp_ = std::make_unique<networktest::PureFtpdServer>();
            ftp_->Seed("data/body.bin", body);
        }
        return *ftp_;
    }
    networktest::SshServer& Ssh()
    {
        if (!ssh_) {
            ssh_ = std::make_unique<networktest::SshServer>(false);
            WriteFile(ssh_->DataFolder() + "/body.bin", body, 0644);
        }
        return *ssh_;
    }

private:
    std::unique_ptr<networktest::ScriptedHttpServer> http_;
    std::unique_ptr<networktest::PureFtpdServer> ftp_;
    std::unique_ptr<networktest::SshServer> ssh_;
};

class DownloadRoadTest : public KitTest {
protected:
    static void SetUpTestSuite()
    {
        KitTest::SetUpTestSuite();
        servers_ = new Servers;
    }
    static void TearDownTestSuite()
    {
        delete servers_;
        servers_ = nullptr;
        KitTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to give items to other users";
        ASSERT_EQ(chmod(base_.Path().c_str(), 0755), 0);
    }

    // A function that runs the road's download of the body into `target` with the display, and
    // raises what the road raises. The connection is made here, by the test's own user.
    std::function<void(const std::string&, GProgressDisplay*)> DownloadOn(Road road, const std::string& cache)
    {
        Servers& servers = *servers_;
        switch (road) {
        case Road::HttpPlain:
        case Road::HttpResumed: {
            const bool resumed = road == Road::HttpResumed;
            EXPECT_TRUE(servers.Http().IsRunning());
            const std::string url = servers.Http().Url((resumed ? "/resume/" : "/bytes/") + std::to_string(kBodyBytes));
            std::shared_ptr<GNHTTPImp> client(GNGetFactory()->CreateHTTP(false, false));
            client->SetURL(GString(url.c_str()));
            if (resumed) {
                WriteFile(cache + "/HTTPDownload_1", servers.body.substr(0, kResumedFrom));
                WriteFile(cache + "/HTTPDownload_1.txt", url + "\r\n" + std::to_string(kBodyBytes));
                client->SetResume(true);
                client->SetResumeFolder(PathOf(cache));
            }
            return [client](const std::string& target, GProgressDisplay* display) {
                client->DownloadToFile(PathOf(target), display);
            };
        }
        case Road::FtpDirect:
        case Road::FtpStaged: {
            networktest::PureFtpdServer& server = servers.Ftp();
            EXPECT_TRUE(server.IsRunning());
            std::shared_ptr<GNFtpConnectionImp> connection(GNGetFactory()->CreateFtpConnection());
            connection->Connect(Bytes("127.0.0.1"), Bytes(server.kUser), Bytes(server.kPassword), 10, server.Port());
            return [connection](const std::string& target, GProgressDisplay* display) {
                connection->BeginProgress(display);
                connection->DownloadFile(Bytes("data/body.bin"), PathOf(target), true);
                connection->EndProgress();
            };
        }
        case Road::SftpDirect:
        case Road::SftpStaged: {
            networktest::SshServer& server = servers.Ssh();
            EXPECT_TRUE(server.IsRunning()) << server.Why();
            auto connection = std::make_shared<GNIPWorksSFtpConnectionImp>();
            GTable<GBuffer> keys;
            keys.Append(Bytes(server.Fingerprint()));
            connection->SetTrustedHostKeys(keys);
            const GBuffer keyFile = Bytes(server.KeyFile());
            connection->ConnectWithKey(Bytes("127.0.0.1"), Bytes(server.KeyUser()), IPWORKS_SFTP_KEY_PEM_FILE, keyFile,
                                       keyFile.GetLength(), GBuffer(), 10, server.Port());
            const std::string remote = server.DataFolder() + "/body.bin";
            return [connection, remote](const std::string& target, GProgressDisplay* display) {
                connection->BeginProgress(display);
                connection->DownloadFile(Bytes(remote), PathOf(target), true);
                connection->EndProgress();
            };
        }
        }
        return {};
    }

    static Servers* servers_;
    TempFolder base_;
};

Servers* DownloadRoadTest::servers_ = nullptr;

using Row = std::tuple<Road, Destination, Caller>;

class DownloadDestinationTest : public DownloadRoadTest, public ::testing::WithParamInterface<Row> {};

// Every road, every destination, root and an ordinary caller: a file is replaced keeping its
// mode; a link of the caller's own leads the download to its file; a link another user planted,
// to a third user's file or to nothing, is replaced itself; a link or a file swapped in after the
// destination was decided fails the download and stays as it is, as does the third user's file.
TEST_P(DownloadDestinationTest, EveryRoadPutsItsBytesOnTheItemItDecided)
{
    const auto [road, destination, caller] = GetParam();
    const uid_t uid = caller == Caller::Root ? 0 : test_support::kNobody;
    const std::string folder = base_ / "in";
    const std::string other = base_ / "other";
    const std::string cache = base_ / "cache";
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(cache.c_str(), 0700), 0);
    Own(folder, uid, 0777);
    Own(cache, uid, 0700);
    const std::string target = folder + (IsStaged(road) ? kStagedName : "/target.bin");
    const std::string own = folder + "/own.bin";
    const std::string third = other + "/third.bin";
    const std::string nowhere = other + "/made.bin";
    const std::string prepared = folder + "/prepared";
    WriteFile(third, "third", 0644);
    Own(third, kThirdUser, 0644);
    switch (destination) {
    case Destination::File:
    case Destination::SwappedForLink:
    case Destination::SwappedForFile:
        WriteFile(target, "old", 0640);
        Own(target, uid, 0640);
        break;
    case Destination::LinkToOwnFile:
        WriteFile(own, "own", 0640);
        Own(own, uid, 0640);
        ASSERT_EQ(symlink("own.bin", target.c_str()), 0);
        Own(target, uid, 0);
        break;
    case Destination::LinkToThirdUsersFile:
        ASSERT_EQ(symlink(third.c_str(), target.c_str()), 0);
        Own(target, kFolderWriter, 0);
        break;
    case Destination::DanglingLink:
        ASSERT_EQ(symlink(nowhere.c_str(), target.c_str()), 0);
        Own(target, kFolderWriter, 0);
        break;
    }
    if (destination == Destination::SwappedForLink) {
        ASSERT_EQ(symlink(third.c_str(), prepared.c_str()), 0);
        Own(prepared, kFolderWriter, 0);
    }
    if (destination == Destination::SwappedForFile) {
        WriteFile(prepared, "theirs", 0666);
        Own(prepared, kFolderWriter, 0666);
    }
    const bool swaps = destination == Destination::SwappedForLink || destination == Destination::SwappedForFile;
    const auto download = DownloadOn(road, cache);
    if (road == Road::HttpResumed) {
        Own(cache + "/HTTPDownload_1", uid, 0600);
        Own(cache + "/HTTPDownload_1.txt", uid, 0600);
    }
    ASSERT_TRUE(download);
    // 0: the download succeeded; 1: it raised; 2: the swap never came.
    const auto run = [&] {
        SwappingDisplay display(swaps ? prepared : std::string(), target);
        const int32_t raised = CodeRaisedBy([&] { download(target, &display); });
        return swaps && !display.swapped ? 2 : raised == 0 ? 0 : 1;
    };
    const int outcome = caller == Caller::Root ? run() : test_support::RunAsNobody(run);

    const std::string body = servers_->body;
    const Status now = StatusOf(target);
    EXPECT_TRUE(ReadFile(third) == "third");
    EXPECT_EQ(StatusOf(third).uid, kThirdUser);
    EXPECT_FALSE(StatusOf(nowhere).exists);
    switch (destination) {
    case Destination::File:
        EXPECT_EQ(outcome, 0);
        EXPECT_TRUE(ReadFile(target) == body);
        EXPECT_FALSE(now.link);
        EXPECT_EQ(now.uid, uid);
        EXPECT_EQ(now.mode, 0640u);
        break;
    case Destination::LinkToOwnFile:
        EXPECT_EQ(outcome, 0);
        EXPECT_TRUE(now.link);
        EXPECT_TRUE(ReadFile(own) == body);
        EXPECT_EQ(StatusOf(own).mode, 0640u);
        break;
    case Destination::LinkToThirdUsersFile:
    case Destination::DanglingLink:
        EXPECT_EQ(outcome, 0);
        EXPECT_FALSE(now.link);
        EXPECT_EQ(now.uid, uid);
        EXPECT_TRUE(ReadFile(target) == body);
        break;
    case Destination::SwappedForLink:
        EXPECT_EQ(outcome, 1);
        EXPECT_TRUE(now.link);
        break;
    case Destination::SwappedForFile:
        EXPECT_EQ(outcome, 1);
        EXPECT_FALSE(now.link);
        EXPECT_TRUE(ReadFile(target) == "theirs");
        EXPECT_EQ(now.uid, kFolderWriter);
        EXPECT_EQ(now.mode, 0666u);
        break;
    }
    // Nothing of the download is left beside the destination.
    for (const std::string& name : EntriesOf(folder, true))
        EXPECT_EQ(name.find(".~#~"), std::string::npos) << name;
}

std::string RowName(const ::testing::TestParamInfo<Row>& info)
{
    return std::string(NameOf(std::get<0>(info.param))) + "_" + NameOf(std::get<1>(info.param)) + "_" +
           (std::get<2>(info.param) == Caller::Root ? "Root" : "Nobody");
}

INSTANTIATE_TEST_SUITE_P(Rows, DownloadDestinationTest,
                         ::testing::Combine(kEveryRoad,
                                            ::testing::Values(Destination::File, Destination::LinkToOwnFile,
                                                              Destination::LinkToThirdUsersFile,
                                                              Destination::DanglingLink, Destination::SwappedForLink,
                                                              Destination::SwappedForFile),
                                            ::testing::Values(Caller::Root, Caller::Nobody)),
                         RowName);

class StickyFolderTest : public DownloadRoadTest, public ::testing::WithParamInterface<Road> {};

// In a sticky folder every user may write, a file of a third user cannot be replaced by an ordinary
// caller: every road fails with an error of the kit's own table and leaves the file and nothing
// beside it.
TEST_P(StickyFolderTest, AReplacementTheFolderRefusesFailsWithTheKitsError)
{
    const Road road = GetParam();
    const std::string folder = base_ / "shared";
    const std::string cache = base_ / "cache";
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
    ASSERT_EQ(mkdir(cache.c_str(), 0700), 0);
    Own(cache, test_support::kNobody, 0700);
    const std::string target = folder + (IsStaged(road) ? kStagedName : "/target.bin");
    WriteFile(target, "third", 0666);
    Own(target, kThirdUser, 0666);
    const auto download = DownloadOn(road, cache);
    if (road == Road::HttpResumed) {
        Own(cache + "/HTTPDownload_1", test_support::kNobody, 0600);
        Own(cache + "/HTTPDownload_1.txt", test_support::kNobody, 0600);
    }
    // 0: the download succeeded; 1: it raised an error of the kit's table; 2: another error.
    const int outcome = test_support::RunAsNobody([&] {
        const int32_t raised = CodeRaisedBy([&] { download(target, nullptr); });
        return raised == 0 ? 0 : raised / 1000 == kKitErrors ? 1 : 2;
    });
    EXPECT_EQ(outcome, 1);
    EXPECT_TRUE(ReadFile(target) == "third");
    EXPECT_EQ(StatusOf(target).uid, kThirdUser);
    EXPECT_EQ(EntriesOf(folder, true), std::vector<std::string>{target.substr(folder.size() + 1)});
}

INSTANTIATE_TEST_SUITE_P(Roads, StickyFolderTest, kEveryRoad, RoadName);

// Opens each file below the folder for reading as another user; the names it could open.
std::vector<std::string> ReadableToOthers(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr)
        return names;
    while (dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "/" + name;
        struct stat info {};
        if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            for (const std::string& inner : ReadableToOthers(path))
                names.push_back(inner);
            continue;
        }
        const int status = test_support::RunAsNobody([&] {
            const int fd = open(path.c_str(), O_RDONLY);
            return fd >= 0 ? 1 : 0;
        });
        if (status != 0)
            names.push_back(path);
    }
    closedir(listing);
    return names;
}

// Looks, once the bytes flow, at whatever waits in the staging and cache folders.
class WaitingBytesDisplay : public GProgressDisplay {
public:
    explicit WaitingBytesDisplay(std::vector<std::string> folders) : folders_(std::move(folders)) {}
    bool looked = false;
    std::vector<std::string> readable;

protected:
    void OnPositionChanged(int32_t position) override
    {
        if (looked || position <= 0)
            return;
        looked = true;
        for (const std::string& folder : folders_)
            for (const std::string& name : ReadableToOthers(folder))
                readable.push_back(name);
    }
    void OnRangeChanged(int32_t) override {}
    void OnTextChanged() override {}

private:
    std::vector<std::string> folders_;
};

class WaitingBytesTest : public DownloadRoadTest, public ::testing::WithParamInterface<Road> {};

// A staged download's folder, a resumable download's partial file in a shared cache folder and
// the hidden sibling beside the destination that a download straight into its file writes are
// their owner's alone while the bytes wait there, over a destination only its owner may read.
TEST_P(WaitingBytesTest, NobodyElseReadsTheBytesWhileTheyWait)
{
    const Road road = GetParam();
    const std::string temporary = base_ / "tmp";
    const std::string cache = base_ / "cache";
    const std::string folder = base_ / "private";
    ASSERT_EQ(mkdir(temporary.c_str(), 01777), 0);
    ASSERT_EQ(chmod(temporary.c_str(), 01777), 0);
    ASSERT_EQ(mkdir(cache.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    GFileSystem::SetSpecialFolder(-2, PathOf(temporary));
    const std::string target = folder + (IsStaged(road) ? kStagedName : "/target.bin");
    WriteFile(target, "old", 0600);
    auto download = DownloadOn(road, cache);
    // A fresh resumable download: its partial file is made by the download itself.
    unlink((cache + "/HTTPDownload_1").c_str());
    unlink((cache + "/HTTPDownload_1.txt").c_str());
    WaitingBytesDisplay display({temporary, cache, folder});
    EXPECT_EQ(CodeRaisedBy([&] { download(target, &display); }), 0);
    GFileSystem::ClearSpecialFolders();
    EXPECT_TRUE(display.looked);
    EXPECT_EQ(display.readable, std::vector<std::string>());
    EXPECT_TRUE(ReadFile(target) == servers_->body);
}

INSTANTIATE_TEST_SUITE_P(Roads, WaitingBytesTest, kEveryRoad,
                         [](const ::testing::TestParamInfo<Road>& info) { return std::string(NameOf(info.param)); });

// Links on the way to the file a link at the destination names.
enum class Chain { ThirdsFolderLinkInStickyFolder, ThirdsFolderLink, OwnFolderLink, TwoOwnLinks, OwnThenThirdsLink };

const char* NameOf(Chain chain)
{
    static const char* const kNames[] = {"ThirdsFolderLinkInStickyFolder", "ThirdsFolderLink", "OwnFolderLink",
                                         "TwoOwnLinks", "OwnThenThirdsLink"};
    return kNames[int(chain)];
}

bool FollowsEveryLink(Chain chain)
{
    return chain == Chain::OwnFolderLink || chain == Chain::TwoOwnLinks;
}

using ChainRow = std::tuple<Road, Chain, Caller>;

class LinkChainTest : public DownloadRoadTest, public ::testing::WithParamInterface<ChainRow> {};

// The caller's own link at the destination names d/tgt.bin, and d is a link too: the download
// follows d only where it would follow a link at the destination (the caller's or its folder's
// owner's), whatever the kernel is set to, and two links deep as well; a link on the way that the
// rule refuses stops every road with the kit's local-file error, and nothing changes.
TEST_P(LinkChainTest, EveryLinkOnTheWayIsJudgedAsTheLastOne)
{
    const auto [road, chain, caller] = GetParam();
    const uid_t uid = caller == Caller::Root ? 0 : test_support::kNobody;
    const bool thirds = !FollowsEveryLink(chain);
    const std::string shared = base_ / "shared";
    const std::string real = base_ / "real";
    const std::string cache = base_ / "cache";
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), chain == Chain::ThirdsFolderLinkInStickyFolder ? 01777 : 0777), 0);
    ASSERT_EQ(mkdir(real.c_str(), 0777), 0);
    ASSERT_EQ(mkdir(cache.c_str(), 0700), 0);
    Own(real, thirds ? kThirdUser : uid, 0777);
    Own(cache, uid, 0700);
    const std::string file = real + "/tgt.bin";
    WriteFile(file, "theirs", 0666);
    Own(file, thirds ? kThirdUser : uid, thirds ? 0666 : 0640);
    const std::string target = shared + (IsStaged(road) ? kStagedName : "/out.bin");
    ASSERT_EQ(symlink("d/tgt.bin", target.c_str()), 0);
    Own(target, uid, 0);
    const std::string d = shared + "/d";
    const std::string e = shared + "/e";
    switch (chain) {
    case Chain::ThirdsFolderLinkInStickyFolder:
    case Chain::ThirdsFolderLink:
        ASSERT_EQ(symlink(real.c_str(), d.c_str()), 0);
        Own(d, kThirdUser, 0);
        break;
    case Chain::OwnFolderLink:
        ASSERT_EQ(symlink(real.c_str(), d.c_str()), 0);
        Own(d, uid, 0);
        break;
    case Chain::TwoOwnLinks:
    case Chain::OwnThenThirdsLink:
        ASSERT_EQ(symlink("e", d.c_str()), 0);
        Own(d, uid, 0);
        ASSERT_EQ(symlink(real.c_str(), e.c_str()), 0);
        Own(e, chain == Chain::TwoOwnLinks ? uid : kThirdUser, 0);
        break;
    }
    const auto download = DownloadOn(road, cache);
    if (road == Road::HttpResumed) {
        Own(cache + "/HTTPDownload_1", uid, 0600);
        Own(cache + "/HTTPDownload_1.txt", uid, 0600);
    }
    const auto run = [&] { return CodeRaisedBy([&] { download(target, nullptr); }) == 0 ? 0 : 1; };
    const int32_t code =
        caller == Caller::Root ? CodeRaisedBy([&] { download(target, nullptr); }) : test_support::RunAsNobody(run);

    EXPECT_TRUE(StatusOf(target).link);
    if (thirds) {
        EXPECT_EQ(code, caller == Caller::Root ? 10111188 : 1);
        EXPECT_TRUE(ReadFile(file) == "theirs");
        EXPECT_EQ(StatusOf(file).uid, kThirdUser);
    } else {
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(ReadFile(file) == servers_->body);
        EXPECT_EQ(StatusOf(file).mode, 0640u);
        EXPECT_EQ(StatusOf(file).uid, uid);
    }
    for (const std::string& folder : {shared, real})
        for (const std::string& name : EntriesOf(folder, true))
            EXPECT_EQ(name.find(".~#~"), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(Rows, LinkChainTest,
                         ::testing::Combine(kEveryRoad,
                                            ::testing::Values(Chain::ThirdsFolderLinkInStickyFolder,
                                                              Chain::ThirdsFolderLink, Chain::OwnFolderLink,
                                                              Chain::TwoOwnLinks, Chain::OwnThenThirdsLink),
                                            ::testing::Values(Caller::Root, Caller::Nobody)),
                         [](const ::testing::TestParamInfo<ChainRow>& info) {
                             return std::string(NameOf(std::get<0>(info.param))) + "_" +
                                    NameOf(std::get<1>(info.param)) + "_" +
                                    (std::get<2>(info.param) == Caller::Root ? "Root" : "Nobody");
                         });

enum class Node { Device, Fifo, Socket };

const char* NameOf(Node node)
{
    static const char* const kNames[] = {"Device", "Fifo", "Socket"};
    return kNames[int(node)];
}

// Reads a FIFO from its own thread until the bytes expected came or the download ended.
class FifoReader {
public:
    FifoReader(const std::string& path, size_t expected) : expected_(expected)
    {
        fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        thread_ = std::thread([this] {
            reading_ = true;
            Read();
        });
        // A thread still starting may hold the allocator's lock; a child forked then waits forever.
        while (!reading_)
            std::this_thread::yield();
    }
    ~FifoReader() { Stop(); }
    // What came, once the download ended.
    const std::string& Stop()
    {
        ended_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
        return bytes_;
    }

private:
    void Read()
    {
        char buffer[65536];
        while (fd_ >= 0 && bytes_.size() < expected_) {
            pollfd event{fd_, POLLIN, 0};
            const int ready = poll(&event, 1, 50);
            const ssize_t got = ready > 0 && (event.revents & POLLIN) ? read(fd_, buffer, sizeof buffer) : 0;
            if (got > 0)
                bytes_.append(buffer, size_t(got));
            else if (ended_)
                break;
        }
    }

    int fd_ = -1;
    size_t expected_;
    std::atomic<bool> ended_{false};
    std::atomic<bool> reading_{false};
    std::string bytes_;
    std::thread thread_;
};

using NodeRow = std::tuple<Road, Node, Caller>;

class NodeAtDestinationTest : public DownloadRoadTest, public ::testing::WithParamInterface<NodeRow> {};

// A device or FIFO at the destination takes the bytes as it stands, as every download tool writes
// into it; it is never replaced by a file, not even by root. A socket, which takes no bytes, is
// refused with the kit's local-file error and stays.
TEST_P(NodeAtDestinationTest, ADeviceOrFifoIsWrittenIntoAndASocketRefused)
{
    const auto [road, node, caller] = GetParam();
    const uid_t uid = caller == Caller::Root ? 0 : test_support::kNobody;
    const std::string folder = base_ / "in";
    const std::string cache = base_ / "cache";
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(mkdir(cache.c_str(), 0700), 0);
    Own(folder, uid, 0777);
    Own(cache, uid, 0700);
    const std::string target = folder + (IsStaged(road) ? kStagedName : "/target.bin");
    int listener = -1;
    switch (node) {
    case Node::Device:
        ASSERT_EQ(mknod(target.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);  // the null device
        break;
    case Node::Fifo:
        ASSERT_EQ(mkfifo(target.c_str(), 0666), 0);
        break;
    case Node::Socket: {
        listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(target.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, target.c_str(), target.size());
        ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        break;
    }
    }
    Own(target, uid, 0666);
    struct stat before {};
    ASSERT_EQ(lstat(target.c_str(), &before), 0);
    const auto download = DownloadOn(road, cache);
    if (road == Road::HttpResumed) {
        Own(cache + "/HTTPDownload_1", uid, 0600);
        Own(cache + "/HTTPDownload_1.txt", uid, 0600);
    }
    std::unique_ptr<FifoReader> reader;
    if (node == Node::Fifo)
        reader = std::make_unique<FifoReader>(target, servers_->body.size());
    const auto run = [&] { return CodeRaisedBy([&] { download(target, nullptr); }) == 0 ? 0 : 1; };
    const int32_t code =
        caller == Caller::Root ? CodeRaisedBy([&] { download(target, nullptr); }) : test_support::RunAsNobody(run);

    struct stat after {};
    ASSERT_EQ(lstat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    if (node == Node::Socket) {
        EXPECT_EQ(code, caller == Caller::Root ? 10111188 : 1);
        close(listener);
    } else {
        EXPECT_EQ(code, 0);
    }
    if (reader) {
        EXPECT_TRUE(reader->Stop() == servers_->body);
    }
    EXPECT_EQ(EntriesOf(folder, true), std::vector<std::string>{target.substr(folder.size() + 1)});
}

INSTANTIATE_TEST_SUITE_P(Rows, NodeAtDestinationTest,
                         ::testing::Combine(kEveryRoad, ::testing::Values(Node::Device, Node::Fifo, Node::Socket),
                                            ::testing::Values(Caller::Root, Caller::Nobody)),
                         [](const ::testing::TestParamInfo<NodeRow>& info) {
                             return std::string(NameOf(std::get<0>(info.param))) + "_" +
                                    NameOf(std::get<1>(info.param)) + "_" +
                                    (std::get<2>(info.param) == Caller::Root ? "Root" : "Nobody");
                         });

// Ends its own process the moment the bytes begin to flow.
class KillingDisplay : public GProgressDisplay {
protected:
    void OnPositionChanged(int32_t position) override
    {
        if (position > 0)
            raise(SIGKILL);
    }
    void OnRangeChanged(int32_t) override {}
    void OnTextChanged() override {}
};

class KilledDownloadTest : public DownloadRoadTest, public ::testing::WithParamInterface<Road> {};

// A download killed while its bytes flow leaves nothing beside the destination that the next
// download to it does not take away, and that next download succeeds.
TEST_P(KilledDownloadTest, TheNextDownloadLeavesNothingOfAKilledOneBeside)
{
    const Road road = GetParam();
    const std::string folder = base_ / "in";
    const std::string cache = base_ / "cache";
    const std::string temporary = base_ / "tmp";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(cache.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
    GFileSystem::SetSpecialFolder(-2, PathOf(temporary));
    const std::string target = folder + (IsStaged(road) ? kStagedName : "/target.bin");
    WriteFile(target, "old", 0640);
    const auto download = DownloadOn(road, cache);
    EXPECT_EQ(test_support::RunInChild([&] {
                  KillingDisplay display;
                  download(target, &display);
                  return 0;
              }),
              -SIGKILL);
    EXPECT_TRUE(ReadFile(target) == "old");
    // On a connection of its own: the killed child shared the first one's.
    const auto again = DownloadOn(road, cache);
    EXPECT_EQ(CodeRaisedBy([&] { again(target, nullptr); }), 0);
    GFileSystem::ClearSpecialFolders();
    EXPECT_TRUE(ReadFile(target) == servers_->body);
    EXPECT_EQ(EntriesOf(folder, true), std::vector<std::string>{target.substr(folder.size() + 1)});
}

INSTANTIATE_TEST_SUITE_P(Roads, KilledDownloadTest, kEveryRoad, RoadName);

class OverwriteOffTest : public DownloadRoadTest, public ::testing::WithParamInterface<Road> {};

// Without overwrite, a local file that is there before the download and one that appears while its
// bytes arrive give the same code on both roads of a protocol (FTP 10111190, SFTP 10111171), and
// both stay as they were.
TEST_P(OverwriteOffTest, AnExistingFileGivesTheProtocolsOwnCodeWheneverItIsFound)
{
    const Road road = GetParam();
    const bool sftp = road == Road::SftpDirect || road == Road::SftpStaged;
    const std::string folder = base_ / "in";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string target = folder + (IsStaged(road) ? kStagedName : "/target.bin");
    const std::string prepared = folder + "/prepared";
    std::shared_ptr<GNFtpConnectionImp> connection;
    GBuffer remote;
    if (sftp) {
        networktest::SshServer& server = servers_->Ssh();
        ASSERT_TRUE(server.IsRunning()) << server.Why();
        auto sftpConnection = std::make_shared<GNIPWorksSFtpConnectionImp>();
        GTable<GBuffer> keys;
        keys.Append(Bytes(server.Fingerprint()));
        sftpConnection->SetTrustedHostKeys(keys);
        const GBuffer keyFile = Bytes(server.KeyFile());
        sftpConnection->ConnectWithKey(Bytes("127.0.0.1"), Bytes(server.KeyUser()), IPWORKS_SFTP_KEY_PEM_FILE, keyFile,
                                       keyFile.GetLength(), GBuffer(), 10, server.Port());
        connection = sftpConnection;
        remote = Bytes(server.DataFolder() + "/body.bin");
    } else {
        networktest::PureFtpdServer& server = servers_->Ftp();
        ASSERT_TRUE(server.IsRunning());
        connection.reset(GNGetFactory()->CreateFtpConnection());
        connection->Connect(Bytes("127.0.0.1"), Bytes(server.kUser), Bytes(server.kPassword), 10, server.Port());
        remote = Bytes("data/body.bin");
    }
    const int32_t exists = sftp ? 10111171 : 10111190;
    WriteFile(target, "there before", 0640);
    EXPECT_EQ(CodeRaisedBy([&] { connection->DownloadFile(remote, PathOf(target), false); }), exists);
    EXPECT_TRUE(ReadFile(target) == "there before");
    ASSERT_EQ(unlink(target.c_str()), 0);
    WriteFile(prepared, "came meanwhile", 0640);
    SwappingDisplay display(prepared, target);
    connection->BeginProgress(&display);
    EXPECT_EQ(CodeRaisedBy([&] { connection->DownloadFile(remote, PathOf(target), false); }), exists);
    connection->EndProgress();
    EXPECT_TRUE(display.swapped);
    EXPECT_TRUE(ReadFile(target) == "came meanwhile");
    EXPECT_EQ(EntriesOf(folder, true), std::vector<std::string>{target.substr(folder.size() + 1)});
}

INSTANTIATE_TEST_SUITE_P(Roads, OverwriteOffTest,
                         ::testing::Values(Road::FtpDirect, Road::FtpStaged, Road::SftpDirect, Road::SftpStaged),
                         RoadName);

}  // namespace
