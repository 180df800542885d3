// Tests of the FTP connection against pure-ftpd and a scripted pyftpdlib server on loopback, and
// against the scripted component fake for results no server gives.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cctype>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/network/support/FtpServers.h"
#include "tests/network/transfer/TransferTestSupport.h"
#include "base/files/GFileSystem.h"
#include "network/transfer/GNFtpConnectionImp.h"
#include "network/transfer/GNIPWorksFTPConnectionImp.h"
#include "tests/network/support/fake/IPWorksFake.h"
#include "compat/ipworks/IPWorksFTP.h"
#include "tests/network/support/NetworkTestSupport.h"
#include "tests/network/support/Watchdog.h"
#include "tests/support/TempFolder.h"

using namespace network_test;
using networktest::PureFtpdServer;
using networktest::ScriptedFtpServer;

namespace {

class LineLog : public GNFtpConnectionLog {
public:
    void LogLine(const char* line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

// Tells another thread that a download's data has begun to flow: the server's preliminary reply
// (125 or 150) came.
class TransferStarted : public GNFtpConnectionLog {
public:
    void LogLine(const char* line) override
    {
        seen = seen || (line[0] == '1' && std::isdigit(static_cast<unsigned char>(line[1])) &&
                        std::isdigit(static_cast<unsigned char>(line[2])));
    }
    std::atomic<bool> seen{false};
};

std::unique_ptr<GNFtpConnectionImp> MakeConnection()
{
    return std::unique_ptr<GNFtpConnectionImp>(GNGetFactory()->CreateFtpConnection());
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string Repeated(const std::string& piece, int times)
{
    std::string text;
    text.reserve(piece.size() * size_t(times));
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// A name with its line ends and NULs spelt out, for failure messages.
std::string Spelt(const std::string& name)
{
    std::string spelt;
    for (char c : name)
        spelt += c == '\r' ? "\\r" : c == '\n' ? "\\n" : c == '\0' ? "\\0" : std::string(1, c);
    return spelt;
}

class FtpKitTest : public KitTest {
protected:
    void ConnectTo(GNFtpConnectionImp& connection, int port, const char* user, const char* password)
    {
        connection.Connect(Bytes("127.0.0.1"), Bytes(user), Bytes(password), 10, port);
    }
};

class PureFtpdTest : public FtpKitTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.IsRunning()) << "pure-ftpd did not start";
        connection_ = MakeConnection();
        ConnectTo(*connection_, server_.Port(), PureFtpdServer::kUser, PureFtpdServer::kPassword);
    }
    std::string Remote(const std::string& relative) const { return server_.Root() + "/" + relative; }

    PureFtpdServer server_;
    std::unique_ptr<GNFtpConnectionImp> connection_;
    TempFolder local_;
};

}  // namespace

TEST_F(PureFtpdTest, LogonFindsServerTypeAndMasksThePassword)
{
    EXPECT_TRUE(connection_->IsConnected());
    EXPECT_EQ(connection_->GetServerType(), GNIPWorksFTPConnectionImp::kPureFTPd);
    EXPECT_EQ(BytesOf(connection_->GetCurrentFolder()), "/");

    auto second = MakeConnection();
    LineLog log;
    second->AddLog(&log);
    ConnectTo(*second, server_.Port(), PureFtpdServer::kUser, PureFtpdServer::kPassword);
    bool sawMaskedPass = false;
    for (const std::string& line : log.lines) {
        EXPECT_EQ(line.find(PureFtpdServer::kPassword), std::string::npos) << line;
        sawMaskedPass = sawMaskedPass || line == "PASS ********";
    }
    EXPECT_TRUE(sawMaskedPass);
    second->Disconnect();
    EXPECT_FALSE(second->IsConnected());
    EXPECT_EQ(second->GetServerType(), -1);
}

TEST_F(PureFtpdTest, CreatesListsAndDeletesTrees)
{
    connection_->CreateFolder(Bytes("x/y/z"));
    EXPECT_TRUE(connection_->FolderExists(Bytes("/x/y/z")));
    connection_->CreateFolder(Bytes("x/y/z"));  // present: nothing happens
    EXPECT_TRUE(connection_->IsFolderEmpty(Bytes("x/y/z")));
    EXPECT_FALSE(connection_->IsFolderEmpty(Bytes("missing")));
    EXPECT_TRUE(connection_->FolderExists(Bytes("")));

    // URL stripping happens only before "//": a colon in a plain path is part of the name.
    const std::string file = local_ / ("job.pdf");
    WriteText(file, "0123456789");
    connection_->UploadFileCreatingFolders(Bytes("ftp://example.invalid/in/a:b.pdf"), PathOf(file), nullptr);
    connection_->UploadFileCreatingFolders(Bytes("in/c:d.pdf"), PathOf(file), nullptr);
    connection_->UploadFileCreatingFolders(Bytes("/abs/deep/job.pdf"), PathOf(file), nullptr);
    EXPECT_EQ(FileText(Remote("in/a:b.pdf")), "0123456789");
    EXPECT_EQ(FileText(Remote("in/c:d.pdf")), "0123456789");
    EXPECT_EQ(FileText(Remote("abs/deep/job.pdf")), "0123456789");
    EXPECT_EQ(connection_->GetFileSize(Bytes("in/a:b.pdf")), 10);
    EXPECT_EQ(connection_->GetFileSize(Bytes("in/none.pdf")), -1);
    EXPECT_EQ(connection_->GetFolderSize(Bytes("/")), 30);

    // Companion files: listed only while Exists runs, removed with their file when asked.
    server_.Seed("in/._a:b.pdf", "rsrc");
    EXPECT_FALSE(connection_->FileExists(Bytes("in/._a:b.pdf")));
    EXPECT_TRUE(connection_->Exists(Bytes("in/._a:b.pdf")));
    connection_->DeleteFile(Bytes("in/a:b.pdf"), true);
    EXPECT_FALSE(test_support::Exists(Remote("in/a:b.pdf")));
    EXPECT_FALSE(test_support::Exists(Remote("in/._a:b.pdf")));

    // A tree with a link to a folder outside it: the link goes, never what it points at.
    server_.Seed("outside/keep.txt", "keep");
    server_.Seed("tree/sub/one.txt", "1");
    server_.Seed("tree/two.txt", "2");
    ASSERT_EQ(symlink(Remote("outside").c_str(), Remote("tree/sub/link").c_str()), 0);
    connection_->ChangeFolder(Bytes("tree/sub"));
    EXPECT_EQ(BytesOf(connection_->GetCurrentFolder()), "/tree/sub");
    connection_->ChangeFolder(Bytes("../.."));
    EXPECT_EQ(BytesOf(connection_->GetCurrentFolder()), "/");
    connection_->Delete(Bytes("tree"), false);
    EXPECT_FALSE(test_support::Exists(Remote("tree")));
    EXPECT_EQ(FileText(Remote("outside/keep.txt")), "keep");

    connection_->Rename(Bytes("/outside/keep.txt"), Bytes("kept.txt"));
    EXPECT_TRUE(connection_->FileExists(Bytes("outside/kept.txt")));
    EXPECT_EQ(CodeRaisedBy([&] { connection_->RemoveFolder(Bytes("outside")); }), 10111027);
}

TEST_F(PureFtpdTest, DownloadsNeverLoseTheLocalFile)
{
    server_.Seed("data/a.bin", std::string(100000, 'a'));
    const std::string target = local_ / ("a.bin");
    WriteText(target, "mine");
    EXPECT_EQ(CodeRaisedBy([&] { connection_->DownloadFile(Bytes("data/a.bin"), PathOf(target), false); }), 10111190);
    EXPECT_EQ(FileText(target), "mine");
    // A failed download with overwrite leaves the file as it was.
    EXPECT_EQ(CodeRaisedBy([&] { connection_->DownloadFile(Bytes("data/none.bin"), PathOf(target), true); }), 10111027);
    EXPECT_EQ(FileText(target), "mine");
    connection_->DownloadFile(Bytes("data/a.bin"), PathOf(target), true);
    EXPECT_EQ(FileText(target), std::string(100000, 'a'));

    GPathName first;
    GPathName second;
    connection_->DownloadFileToFolder(Bytes("data/a.bin"), PathOf(local_.Path()), first);
    connection_->DownloadFileToFolder(Bytes("data/a.bin"), PathOf(local_.Path()), second);
    EXPECT_NE(Utf8Of(first.GetNativePath()), Utf8Of(second.GetNativePath()));
    EXPECT_EQ(FileText(Utf8Of(second.GetNativePath())), std::string(100000, 'a'));
    EXPECT_EQ(CodeRaisedBy([&] { connection_->DownloadFileToFolder(Bytes("data/.."), PathOf(local_.Path()), first); }),
              10111037);

    // A resumed upload sends the rest; the next one starts at 0 again.
    const std::string source = local_ / ("resume.txt");
    WriteText(source, "abcdefghij");
    server_.Seed("data/resume.txt", "abcd");
    connection_->UploadFile(Bytes("data/resume.txt"), PathOf(source), 4);
    EXPECT_EQ(FileText(Remote("data/resume.txt")), "abcdefghij");
    connection_->UploadFile(Bytes("data/fresh.txt"), PathOf(source), 0);
    EXPECT_EQ(FileText(Remote("data/fresh.txt")), "abcdefghij");
}

// Counts the transfers during which a staged copy stood in the temporary folder.
class StagingWatch : public QuietDisplay {
public:
    explicit StagingWatch(const std::string& temporary) : temporary_(temporary) {}
    int stagedTransfers = 0;

protected:
    void OnPositionChanged(int32_t) override
    {
        for (const std::string& folder : EntriesOf(temporary_))
            if (folder.rfind("TalmeroTmp", 0) == 0 && !EntriesOf(temporary_ + "/" + folder, true).empty()) {
                ++stagedTransfers;
                return;
            }
    }

private:
    std::string temporary_;
};

// Local paths outside ASCII go through a staged copy that stands in the temporary folder while the
// transfer runs and is gone afterwards.
TEST_F(PureFtpdTest, StagesLocalFilesWithNonASCIIPaths)
{
    TempFolder temporary;
    GFileSystem::SetSpecialFolder(-2, PathOf(temporary.Path()));
    StagingWatch watch(temporary.Path());
    const std::string source = local_ / ("r\xc3\xa9sum\xc3\xa9.txt");
    WriteText(source, "accented");
    connection_->BeginProgress(&watch);
    connection_->UploadFile(Bytes("cv.txt"), PathOf(source), 0);
    EXPECT_EQ(watch.stagedTransfers, 1);
    EXPECT_EQ(FileText(Remote("cv.txt")), "accented");
    const std::string target = local_ / ("\xc3\xbc"
                                         "ber.txt");
    watch.ResetPosition();
    connection_->DownloadFile(Bytes("cv.txt"), PathOf(target), false);
    connection_->EndProgress();
    EXPECT_EQ(watch.stagedTransfers, 2);
    EXPECT_EQ(FileText(target), "accented");
    EXPECT_EQ(CodeRaisedBy([&] { connection_->DownloadFile(Bytes("cv.txt"), PathOf(target), false); }), 10111190);
    EXPECT_TRUE(EntriesOf(temporary.Path(), true).empty());
    GFileSystem::ClearSpecialFolders();
}

// A staged download over a file another user shares changes only the file's contents.
TEST_F(PureFtpdTest, AStagedDownloadOverASharedFileKeepsAllButItsContents)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file another owner";
    server_.Seed("data/shared.bin", "downloaded");
    ExpectStagedDownloadsKeepSharedFiles(*connection_, Bytes("data/shared.bin"), "downloaded", local_.Path());
}

TEST_F(FtpKitTest, GreetingsNameTheServerType)
{
    const struct {
        const char* banner;
        int32_t type;
    } kBanners[] = {
        {"Welcome to PURE-FTPD", 1}, {"cerberus and pure-ftpd", 1}, {"Cerberus FTP Server", 0},
        {"Rumpus ready", 2},         {"Microsoft FTP Service", 3},  {"Some other server", -1},
    };
    for (const auto& row : kBanners) {
        ScriptedFtpServer server(row.banner);
        ASSERT_TRUE(server.IsRunning());
        auto connection = MakeConnection();
        ConnectTo(*connection, server.Port(), ScriptedFtpServer::kUser, ScriptedFtpServer::kPassword);
        EXPECT_EQ(connection->GetServerType(), row.type) << row.banner;
    }
    EXPECT_EQ(GNFtpServerTypeOfGreeting(" ready"), -1);
}

TEST_F(FtpKitTest, InterruptFromAnotherThreadEndsTheTransfer)
{
    ScriptedFtpServer server("slow", 64 * 1024);
    ASSERT_TRUE(server.IsRunning());
    WriteText(server.Root() + "/big.bin", std::string(4 * 1024 * 1024, 'b'));
    auto connection = MakeConnection();
    ConnectTo(*connection, server.Port(), ScriptedFtpServer::kUser, ScriptedFtpServer::kPassword);
    TempFolder local;
    const std::string target = local / ("big.bin");
    // The interrupt comes once the data flows.
    TransferStarted started;
    connection->AddLog(&started);
    std::thread interrupter([&] {
        networktest::WaitUntil([&] { return started.seen.load(); }, 10000);
        connection->Interrupt();
    });
    const auto start = std::chrono::steady_clock::now();
    const int32_t code = CodeRaisedBy([&] { connection->DownloadFile(Bytes("big.bin"), PathOf(target), true); });
    interrupter.join();
    connection->RemoveLog(&started);
    EXPECT_EQ(code, 10111172);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(test_support::Exists(target));
    // The next operation starts afresh and works.
    GNFtpItemTable items;
    connection->ListFolder(Bytes("/"), &items);
    ASSERT_EQ(items.Count(), 1);
    EXPECT_EQ(BytesOf(items[0].name), "big.bin");
}

TEST_F(FtpKitTest, ServerListingsOfOtherFormsAreRead)
{
    TempFolder scripts;
    const std::string listing = scripts / ("listing.txt");
    WriteText(listing, "03-05-15  02:07PM       <DIR>          Projects\r\n"
                       "03-05-15  11:30AM                 1024 report one.txt\r\n"
                       "total 2\r\n"
                       "-rw-r--r--   1 u  g   77 Feb 29 10:00 leap.txt\r\n"
                       "lrwxrwxrwx   1 u  g    9 Mar  5  2015 loop -> ../..\r\n"
                       "-rw-r--r--   1 u  g    5 Mar  5  2015 ..\r\n");
    ScriptedFtpServer server("listings", 0, listing);
    ASSERT_TRUE(server.IsRunning());
    auto connection = MakeConnection();
    ConnectTo(*connection, server.Port(), ScriptedFtpServer::kUser, ScriptedFtpServer::kPassword);
    GNFtpItemTable items;
    connection->ListFolder(Bytes("/"), &items);
    ASSERT_EQ(items.Count(), 4);
    EXPECT_EQ(BytesOf(items[0].name), "Projects");
    EXPECT_TRUE(items[0].isFolder);
    EXPECT_EQ(BytesOf(items[1].name), "report one.txt");
    EXPECT_EQ(items[1].size, 1024);
    EXPECT_EQ(items[1].modified, QDateTime(QDate(2015, 3, 5), QTime(11, 30)));
    EXPECT_EQ(items[2].modified.date().month(), 2);
    EXPECT_EQ(items[2].modified.date().day(), 29);
    EXPECT_EQ(BytesOf(items[3].name), "loop");
    EXPECT_FALSE(items[3].isFolder);
}

// Results no server gives, through the scripted component.
TEST_F(FtpKitTest, TwoAttemptRuleReportsTheFirstFailure)
{
    ipworks::fake::Script script(ipworks::Kind::FTP);
    auto connection = MakeConnection();
    const struct {
        int firstResult;
        const char* firstText;
        int secondResult;
        int32_t expected;
        size_t attempts;
    } kRows[] = {
        {141, "FTP protocol error: 550 No such file", 0, 0, 2},
        {141, "FTP protocol error: 550 No such file", 141, 10111027, 2},
        {142, "broken", 0, 10111111, 1},
        {302, "local", 0, 10111023, 1},
        {10054, "reset", 141, 10111081, 2},
    };
    size_t seen = 0;
    for (const auto& row : kRows) {
        script.Queue(IPWORKS_FTP_METHOD_DELETE_FILE, ipworks::fake::Step().Returns(row.firstResult, row.firstText));
        if (row.attempts == 2)
            script.Queue(IPWORKS_FTP_METHOD_DELETE_FILE, ipworks::fake::Step().Returns(row.secondResult, "550 other"));
        EXPECT_EQ(CodeRaisedBy([&] { connection->DeleteFile(Bytes("/docs/a.txt"), false); }), row.expected)
            << row.firstResult;
        const auto calls = script.CallsOf(IPWORKS_FTP_METHOD_DELETE_FILE);
        ASSERT_EQ(calls.size() - seen, row.attempts);
        EXPECT_EQ(calls[seen].params.at(0), "a.txt");
        if (row.attempts == 2) {
            EXPECT_EQ(calls[seen + 1].params.at(0), "/docs/a.txt");
        }
        seen = calls.size();
    }
}

// A server that keeps answering "wait", or lists without end, gets no more than the time-out.
TEST_F(FtpKitTest, MisbehavingServersGetNoMoreThanTheTimeOut)
{
    using Clock = std::chrono::steady_clock;
    constexpr int32_t kTimeout = 1;
    const struct {
        const char* behaviour;
        bool listing;  // the listing misbehaves, else the greeting
    } cases[] = {{"wait", false}, {"trickle", true}};
    for (const auto& c : cases) {
        ScriptedFtpServer server("misbehaving", 0, "", c.behaviour);
        ASSERT_TRUE(server.IsRunning());
        auto connection = MakeConnection();
        const auto connect = [&] {
            connection->Connect(Bytes("127.0.0.1"), Bytes(ScriptedFtpServer::kUser),
                                Bytes(ScriptedFtpServer::kPassword), kTimeout, server.Port());
        };
        GNFtpItemTable items;
        if (c.listing)
            connect();
        const auto start = Clock::now();
        int32_t code = 0;
        {
            Watchdog watchdog([&] { connection->Interrupt(); }, std::chrono::seconds(2 * kTimeout));
            code = CodeRaisedBy([&] { c.listing ? connection->ListFolder(Bytes("/"), &items) : connect(); });
        }
        const auto took = Clock::now() - start;
        EXPECT_EQ(code, 10111010) << c.behaviour;
        EXPECT_GE(took, std::chrono::milliseconds(kTimeout * 1000 - 100)) << c.behaviour;
        EXPECT_LT(took, std::chrono::milliseconds(kTimeout * 1000 + 1500)) << c.behaviour;
        EXPECT_EQ(items.Count(), 0);
        // The time-out dropped the control connection: nothing cached passes for an open one.
        EXPECT_FALSE(connection->IsConnected()) << c.behaviour;
        if (c.listing) {
            EXPECT_EQ(CodeRaisedBy([&] { connection->GetCurrentFolder(); }), 10111131);
        }
    }
}

// A call's time-out bounds the whole call, however many replies it waits for: a server that says
// "120 wait" before every reply ends a Connect (logon, TYPE, PWD, OPTS) at the time-out, whether
// the logon alone takes too long or only the steps after it.
TEST_F(FtpKitTest, ACallsTimeOutBoundsTheWholeCall)
{
    using Clock = std::chrono::steady_clock;
    constexpr int32_t kTimeout = 1;
    for (const char* behaviour : {"slow:0.8", "slow:0.28"}) {
        ScriptedFtpServer server("slow", 0, "", behaviour);
        ASSERT_TRUE(server.IsRunning());
        auto connection = MakeConnection();
        const auto start = Clock::now();
        EXPECT_EQ(CodeRaisedBy([&] {
                      connection->Connect(Bytes("127.0.0.1"), Bytes(ScriptedFtpServer::kUser),
                                          Bytes(ScriptedFtpServer::kPassword), kTimeout, server.Port());
                  }),
                  10111010)
            << behaviour;
        const auto took = Clock::now() - start;
        EXPECT_GE(took, std::chrono::milliseconds(kTimeout * 1000 - 100)) << behaviour;
        EXPECT_LT(took, std::chrono::milliseconds(kTimeout * 1000 + 700)) << behaviour;
        EXPECT_FALSE(connection->IsConnected());
    }
}

// A binary download must bring the size the server stated (SIZE, or the "(N bytes)" of its 150
// reply); a file cut short or padded fails with the read error and the local file stays as it
// was, with nothing left beside it. A size nobody stated takes what arrives, and a "wait" before
// the reply that starts the transfer only delays it.
TEST_F(FtpKitTest, DownloadsMustBringTheStatedSize)
{
    const std::string remote = Repeated("0123456789abcdef", 3200);  // 51,200 bytes
    const struct {
        const char* behaviour;
        int32_t code;
    } cases[] = {
        {"", 0},                                  // SIZE tells the truth
        {"size:102400", 10111006},                // short
        {"size:10", 10111006},                    // long
        {"size:none,announce:102400", 10111006},  // short by the 150 reply
        {"size:none,announce:51200", 0},
        {"size:none", 0},                // unknown
        {"slow:0.05", 0},                // "120 wait" before the 150 and every other reply
        {"sizereply:213 5x", 10111006},  // unreadable
    };
    for (const auto& c : cases) {
        ScriptedFtpServer server("sizes", 0, "", c.behaviour);
        ASSERT_TRUE(server.IsRunning());
        WriteText(server.Root() + "/f.bin", remote);
        auto connection = MakeConnection();
        ConnectTo(*connection, server.Port(), ScriptedFtpServer::kUser, ScriptedFtpServer::kPassword);
        TempFolder local;
        const std::string target = local / "f.bin";
        WriteText(target, "OLD");
        EXPECT_EQ(CodeRaisedBy([&] { connection->DownloadFile(Bytes("f.bin"), PathOf(target), true); }), c.code)
            << c.behaviour;
        EXPECT_TRUE(FileText(target) == (c.code == 0 ? remote : "OLD")) << c.behaviour;
        EXPECT_EQ(EntriesOf(local.Path(), true), std::vector<std::string>{"f.bin"}) << c.behaviour;
        EXPECT_TRUE(connection->IsConnected()) << c.behaviour;
    }
}

// A listing past 64 MiB of text or 1,000,000 lines fails, however long the time-out. The short
// lines name no entry, so that only the count of lines decides. The time-out only guards against a
// cap that does not hold, so it leaves the work all the room a loaded machine needs.
struct ListingCapCase {
    const char* name;
    const char* behaviour;
    int lines;  // of a listing file, when no behaviour
    int32_t code;
};

class FtpListingCapTest : public FtpKitTest, public ::testing::WithParamInterface<ListingCapCase> {};

// Each row reads a listing of a million lines or more, so the rows run side by side.
TEST_P(FtpListingCapTest, ListingsStopAtTheirCaps)
{
    constexpr int32_t kTimeout = 300;
    TempFolder scripts;
    const ListingCapCase& c = GetParam();
    const std::string listing = scripts / (std::to_string(c.lines) + ".txt");
    if (c.lines > 0)
        WriteText(listing, Repeated("x\r\n", c.lines));
    ScriptedFtpServer server("capped", 0, c.lines > 0 ? listing : "", c.behaviour);
    ASSERT_TRUE(server.IsRunning());
    auto connection = MakeConnection();
    connection->Connect(Bytes("127.0.0.1"), Bytes(ScriptedFtpServer::kUser), Bytes(ScriptedFtpServer::kPassword),
                        kTimeout, server.Port());
    GNFtpItemTable items;
    const Watchdog watchdog([&] { connection->Interrupt(); }, std::chrono::seconds(kTimeout + 60));
    EXPECT_EQ(CodeRaisedBy([&] { connection->ListFolder(Bytes("/"), &items); }), c.code) << c.behaviour << c.lines;
    EXPECT_EQ(items.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, FtpListingCapTest,
                         ::testing::Values(ListingCapCase{"AMillionLines", "", 1000000, 0},
                                           ListingCapCase{"OneLineMore", "", 1000001, 10111041},
                                           ListingCapCase{"Endless", "endless:4000", 0, 10111041}),
                         [](const ::testing::TestParamInfo<ListingCapCase>& info) { return info.param.name; });

// Resumed uploads end with the remote file equal to the local one, or are refused before any byte
// moves: against pure-ftpd, which cuts a file at the offset of a resumed upload, and against a
// server that keeps the bytes after it (pyftpdlib).
TEST_F(PureFtpdTest, ResumedUploadsEndWholeOrNotAtAll)
{
    ExpectResumedUploadsEndWhole(
        *connection_, local_.Path(),
        [&](const std::string& name, const std::string& bytes) { server_.Seed(name, bytes); },
        [&](const std::string& name, std::string& bytes) {
            bytes = FileText(Remote(name));
            return access(Remote(name).c_str(), F_OK) == 0;
        },
        10111035, 10111035);
}

TEST_F(FtpKitTest, ResumedUploadsEndWholeOrNotAtAll)
{
    ScriptedFtpServer server("resume");
    ASSERT_TRUE(server.IsRunning());
    auto connection = MakeConnection();
    ConnectTo(*connection, server.Port(), ScriptedFtpServer::kUser, ScriptedFtpServer::kPassword);
    TempFolder local;
    const std::string root = server.Root() + "/";
    ExpectResumedUploadsEndWhole(
        *connection, local.Path(),
        [&](const std::string& name, const std::string& bytes) { WriteText(root + name, bytes); },
        [&](const std::string& name, std::string& bytes) {
            bytes = FileText(root + name);
            return access((root + name).c_str(), F_OK) == 0;
        },
        10111035, 10111035);
}

// An upload is done only when the server states it keeps the size sent: one that states fewer or
// more bytes, or a size that cannot be read, fails with the write error; one that refuses to state
// a size cannot be checked. An upload that outlasts the time-out, each of its steps within it,
// still has its size asked. A second reply to SIZE answers nothing asked: the next command is not
// sent, and the connection ends, so no command takes another's reply.
TEST_F(FtpKitTest, AnUploadIsDoneOnlyWhenTheServerKeepsWhatWasSent)
{
    const struct {
        const char* behaviour;
        int32_t timeout;
        int32_t code;
        int32_t next;  // of deleting a missing file afterwards
    } cases[] = {{"", 10, 0, 10111027},
                 {"size:40000", 10, 10111035, 10111027},
                 {"size:100001", 10, 10111035, 10111027},
                 {"size:none", 10, 0, 10111027},
                 {"size:40000,late:1.8", 3, 10111035, 10111027},
                 {"sizereply:213 abc", 10, 10111035, 10111027},
                 {"sizereply:213 -5", 10, 10111035, 10111027},
                 {"sizereply:213 99999999999999999999", 10, 10111035, 10111027},
                 {"sizereply:213 REAL\\0junk", 10, 10111035, 10111027},
                 {"sizereply:213-REAL\\n213 End", 10, 10111035, 10111027},
                 {"sizereply:213 REAL\\n213 REAL", 10, 0, 10111111}};
    TempFolder local;
    WriteText(local / "up.bin", std::string(100000, 'u'));
    for (const auto& c : cases) {
        ScriptedFtpServer server("kept", 0, "", c.behaviour);
        ASSERT_TRUE(server.IsRunning());
        auto connection = MakeConnection();
        connection->Connect(Bytes("127.0.0.1"), Bytes(ScriptedFtpServer::kUser), Bytes(ScriptedFtpServer::kPassword),
                            c.timeout, server.Port());
        EXPECT_EQ(CodeRaisedBy([&] { connection->UploadFile(Bytes("up.bin"), PathOf(local / "up.bin"), 0); }), c.code)
            << c.behaviour;
        EXPECT_TRUE(connection->IsConnected()) << c.behaviour;
        EXPECT_EQ(CodeRaisedBy([&] { connection->DeleteFile(Bytes("/missing"), false); }), c.next) << c.behaviour;
        EXPECT_EQ(connection->IsConnected(), c.next != 10111111) << c.behaviour;
    }
}

// A listing holding a name with NUL is taken not at all: a cut name would name another item. The
// listing, the item queries and a delete walk fail with the listing error, and nothing is removed.
TEST_F(FtpKitTest, AListingNameHoldingNulIsNotTaken)
{
    TempFolder scripts;
    const std::string listing = scripts / "nul.txt";
    WriteText(listing, std::string("-rw-r--r--   1 u  g    5 Mar  5  2015 nul\0.txt\r\n", 48) +
                           "-rw-r--r--   1 u  g    4 Mar  5  2015 keep\r\n");
    ScriptedFtpServer server("nul", 0, listing);
    ASSERT_TRUE(server.IsRunning());
    WriteText(server.Root() + "/nul", "victim");
    mkdir((server.Root() + "/d").c_str(), 0700);
    auto connection = MakeConnection();
    ConnectTo(*connection, server.Port(), ScriptedFtpServer::kUser, ScriptedFtpServer::kPassword);
    const struct {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        {"list",
         [&] {
             GNFtpItemTable items;
             connection->ListFolder(Bytes("/"), &items);
         }},
        {"file exists", [&] { connection->FileExists(Bytes("/nul")); }},
        {"delete walk", [&] { connection->DeleteFolder(Bytes("/d"), true); }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodeRaisedBy(c.run), 10111041) << c.what;
    for (const std::string& command : server.Commands())
        EXPECT_TRUE(command.rfind("DELE", 0) != 0 && command.rfind("RMD", 0) != 0) << command;
    EXPECT_EQ(FileText(server.Root() + "/nul"), "victim");
    EXPECT_TRUE(connection->IsConnected());
}

// Every name or argument of every operation is refused whole when it holds CR, LF or NUL, before
// anything reaches the server: no name is cut short to another, and no second command is sent.
TEST_F(FtpKitTest, NamesThatWouldNotGoWholeAreRefusedBeforeAnythingIsSent)
{
    ScriptedFtpServer server("names");
    ASSERT_TRUE(server.IsRunning());
    WriteText(server.Root() + "/victim", "keep");
    TempFolder local;
    const NameCaseContext context{server.Port(), ScriptedFtpServer::kUser, ScriptedFtpServer::kPassword,
                                  local / "up.txt", local / "in"};
    WriteText(context.localFile, "upload");
    mkdir(context.localFolder.c_str(), 0700);
    auto connected = MakeConnection();
    ConnectTo(*connected, server.Port(), ScriptedFtpServer::kUser, ScriptedFtpServer::kPassword);
    for (const NameCase& row : RemoteNameCases()) {
        if (!row.ftp)
            continue;
        for (const std::string& name : UnwholeNames(row.value)) {
            // The log-ons start from a connection of their own.
            auto fresh = MakeConnection();
            GNFtpConnectionImp& connection = std::string(row.operation).rfind("Connect", 0) == 0 ? *fresh : *connected;
            const size_t before = server.Commands().size();
            EXPECT_EQ(CodeRaisedBy([&] { row.run(connection, Bytes(name), context); }), 10111030)
                << row.operation << " " << Spelt(name);
            const std::vector<std::string> after = server.Commands();
            EXPECT_EQ(after.size(), before) << row.operation << " " << Spelt(name) << " sent " << after.back();
        }
    }
    EXPECT_EQ(FileText(server.Root() + "/victim"), "keep");
    EXPECT_EQ(EntriesOf(server.Root(), true), std::vector<std::string>{"victim"});
    EXPECT_TRUE(EntriesOf(context.localFolder, true).empty());
    EXPECT_TRUE(connected->IsConnected());
}

// A Connect succeeds only once the whole log-on sequence did: a refused password, a PWD never
// answered or refused, and an OPTS never answered, fail it with the reason and leave nothing
// connected. A refused OPTS is the server's answer, not a failure.
TEST_F(FtpKitTest, ConnectFailsUnlessTheLogOnSequenceCompletes)
{
    const struct {
        const char* behaviour;
        const char* password;
        int32_t code;
    } cases[] = {{"", "wrong", 10111026},
                 {"pwd:none", ScriptedFtpServer::kPassword, 10111010},
                 {"pwd:error", ScriptedFtpServer::kPassword, 10111027},
                 {"pwd:nul", ScriptedFtpServer::kPassword, 10111111},  // a folder name is taken whole
                 {"opts:none", ScriptedFtpServer::kPassword, 10111010},
                 {"", ScriptedFtpServer::kPassword, 0}};
    for (const auto& c : cases) {
        ScriptedFtpServer server("sequence", 0, "", c.behaviour);
        ASSERT_TRUE(server.IsRunning());
        auto connection = MakeConnection();
        EXPECT_EQ(CodeRaisedBy([&] {
                      connection->Connect(Bytes("127.0.0.1"), Bytes(ScriptedFtpServer::kUser), Bytes(c.password), 1,
                                          server.Port());
                  }),
                  c.code)
            << c.behaviour;
        EXPECT_EQ(connection->IsConnected(), c.code == 0) << c.behaviour;
        if (c.code != 0) {
            GNFtpItemTable items;
            EXPECT_EQ(CodeRaisedBy([&] { connection->ListFolder(Bytes("/"), &items); }), 10111131) << c.behaviour;
        }
    }
}

// A control connection the server closes between calls is noticed: the connection is no longer
// open, and the next call says so.
TEST_F(FtpKitTest, AControlConnectionClosedBetweenCallsIsNoticed)
{
    ScriptedFtpServer server("closing", 0, "", "close:later");
    ASSERT_TRUE(server.IsRunning());
    auto connection = MakeConnection();
    ConnectTo(*connection, server.Port(), ScriptedFtpServer::kUser, ScriptedFtpServer::kPassword);
    EXPECT_TRUE(connection->IsConnected());
    EXPECT_TRUE(networktest::WaitUntil([&] { return !connection->IsConnected(); }, 3000));
    EXPECT_EQ(CodeRaisedBy([&] { connection->GetCurrentFolder(); }), 10111131);
    GNFtpItemTable items;
    EXPECT_EQ(CodeRaisedBy([&] { connection->ListFolder(Bytes("/"), &items); }), 10111131);
}

// A download into a folder that fails, short, long or refused, leaves the folder as it was; a name
// the local file system cannot hold fails alone with the kit's name error, and a walk through a
// listing goes on with the other entries.
TEST_F(FtpKitTest, FailedDownloadsLeaveTheFolderAsItWas)
{
    const struct {
        const char* behaviour;
        const char* remote;
        int32_t code;
    } cases[] = {{"size:102400", "f.bin", 10111006}, {"size:10", "f.bin", 10111006}, {"", "none.bin", 10111027}};
    for (const auto& c : cases) {
        ScriptedFtpServer server("folder", 0, "", c.behaviour);
        ASSERT_TRUE(server.IsRunning());
        WriteText(server.Root() + "/f.bin", std::string(51200, 'f'));
        auto connection = MakeConnection();
        ConnectTo(*connection, server.Port(), ScriptedFtpServer::kUser, ScriptedFtpServer::kPassword);
        TempFolder local;
        GPathName chosen;
        EXPECT_EQ(
            CodeRaisedBy([&] { connection->DownloadFileToFolder(Bytes(c.remote), PathOf(local.Path()), chosen); }),
            c.code)
            << c.behaviour;
        EXPECT_TRUE(EntriesOf(local.Path(), true).empty()) << c.behaviour;
        EXPECT_TRUE(connection->IsConnected()) << c.behaviour;
    }

    TempFolder scripts;
    const std::string longName(300, 'n');
    const std::string listing = scripts / "walk.txt";
    WriteText(listing, "-rw-r--r--   1 u  g    1 Mar  5  2015 a.txt\r\n-rw-r--r--   1 u  g    1 Mar  5  2015 " +
                           longName + "\r\n-rw-r--r--   1 u  g    1 Mar  5  2015 b.txt\r\n");
    ScriptedFtpServer server("walk", 0, listing);
    ASSERT_TRUE(server.IsRunning());
    WriteText(server.Root() + "/a.txt", "a");
    WriteText(server.Root() + "/b.txt", "b");
    auto connection = MakeConnection();
    ConnectTo(*connection, server.Port(), ScriptedFtpServer::kUser, ScriptedFtpServer::kPassword);
    TempFolder local;
    EXPECT_EQ(CodesOfDownloadingEach(*connection, Bytes("/"), local.Path()), (std::vector<int32_t>{0, 10111090, 0}));
    EXPECT_EQ(EntriesOf(local.Path(), true).size(), 2u);
}
