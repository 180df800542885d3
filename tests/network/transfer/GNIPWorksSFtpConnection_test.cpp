// Tests of the SFTP connection against the system's sshd on loopback (key and password log-on, host
// keys, listing, transfers, folders), and against the scripted component fake for results no
// server gives and for interruption from another thread.
#include <gtest/gtest.h>

#include <dirent.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's count of the bytes its allocator hands out (its own heap stands in for malloc's).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/ExceptionAssertions.h"
#include "network/transfer/GNIPWorksSFtpConnectionImp.h"
#include "network/core/GNSSHFactory.h"
#include "network/core/internal/GNMessageIds.h"
#include "base/core/GProgressDisplay.h"
#include "tests/network/support/fake/IPWorksFake.h"
#include "compat/ipworks/IPWorksSFTP.h"
#include "tests/network/support/NetworkTestSupport.h"
#include "tests/network/support/ScriptedSftpServer.h"
#include "tests/network/support/SshServer.h"
#include "tests/network/transfer/TransferTestSupport.h"
#include "tests/support/TempFolder.h"

using namespace network_test;
using networktest::ScriptedSftpServer;
using networktest::SshServer;

namespace {

GTable<GBuffer> Fingerprints(const std::string& fingerprint)
{
    GTable<GBuffer> keys;
    keys.Append(Bytes(fingerprint));
    return keys;
}

class SftpServerTest : public KitWithSuiteServer<SshServer> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_->IsRunning()) << server_->Why();
        remote_ = server_->DataFolder() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        mkdir(remote_.c_str(), 0777);
        chmod(remote_.c_str(), 0777);
    }

    static std::unique_ptr<GNIPWorksSFtpConnectionImp> Make(const std::string& fingerprint)
    {
        auto connection = std::make_unique<GNIPWorksSFtpConnectionImp>();
        connection->SetTrustedHostKeys(Fingerprints(fingerprint));
        return connection;
    }

    static void KeyLogOn(GNFtpConnectionImp& connection)
    {
        const GBuffer keyFile = Bytes(server_->KeyFile());
        connection.ConnectWithKey(Bytes("127.0.0.1"), Bytes(server_->KeyUser()), IPWORKS_SFTP_KEY_PEM_FILE, keyFile,
                                  keyFile.GetLength(), GBuffer(), 10, server_->Port());
    }

    // A key log-on with the working folder of the test as current folder.
    std::unique_ptr<GNIPWorksSFtpConnectionImp> Connected()
    {
        auto connection = Make(server_->Fingerprint());
        KeyLogOn(*connection);
        connection->ChangeFolder(Bytes(remote_));
        return connection;
    }

    std::string remote_;
    TempFolder local_;
};

TEST_F(SftpServerTest, KeyLogOnFromFileOrKeyTextAndRelativePaths)
{
    auto connection = Make(server_->Fingerprint());
    ASSERT_NO_GEXCEPTION(KeyLogOn(*connection));
    EXPECT_TRUE(connection->IsConnected());
    EXPECT_EQ(BytesOf(connection->GetCurrentFolder()).front(), '/');
    connection->ChangeFolder(Bytes(remote_));
    connection->CreateFolder(Bytes("sub"));
    connection->ChangeFolder(Bytes("sub"));
    EXPECT_EQ(BytesOf(connection->GetCurrentFolder()), remote_ + "/sub");
    WriteFile(local_ / "up.txt", "relative");
    connection->UploadFile(Bytes("up.txt"), PathOf(local_ / "up.txt"), 0);
    EXPECT_EQ(ReadFile(remote_ + "/sub/up.txt"), "relative");
    connection->ChangeFolder(Bytes(".."));
    EXPECT_TRUE(connection->FileExists(Bytes("sub/up.txt")));
    connection->Disconnect();
    EXPECT_FALSE(connection->IsConnected());

    // The same key handed over as its text.
    const std::string keyText = ReadFile(server_->KeyFile());
    auto second = Make(server_->Fingerprint());
    ASSERT_NO_GEXCEPTION(second->ConnectWithKey(Bytes("127.0.0.1"), Bytes(server_->KeyUser()),
                                                IPWORKS_SFTP_KEY_PEM_BLOB, Bytes(keyText), int32_t(keyText.size()),
                                                GBuffer(), 10, server_->Port()));
    EXPECT_TRUE(second->FolderExists(Bytes(remote_)));
}

TEST_F(SftpServerTest, KeyStoreKindsAndLengthsAreChecked)
{
    const GBuffer keyFile = Bytes(server_->KeyFile());
    struct Case {
        int32_t type;
        int32_t length;
        int32_t code;
    } cases[] = {
        {4, keyFile.GetLength(), kGNErrNoClientCredentials},  // a kind the kit does not know
        {14, keyFile.GetLength(), kGNErrNoClientCredentials},
        {6, keyFile.GetLength() + 1, kGNErrInvalidArgument},  // longer than the data
        {6, -1, kGNErrInvalidArgument},
        {2, keyFile.GetLength(), kGNErrCannotLogIn},  // known, but not readable here
    };
    for (const Case& c : cases) {
        auto connection = Make(server_->Fingerprint());
        EXPECT_THROWS_CODE(connection->ConnectWithKey(Bytes("127.0.0.1"), Bytes(server_->KeyUser()), c.type, keyFile,
                                                      c.length, GBuffer(), 10, server_->Port()),
                           c.code)
            << "type " << c.type << " length " << c.length;
        EXPECT_FALSE(connection->IsConnected());
    }
}

TEST_F(SftpServerTest, UnknownOrChangedHostKeyIsRefused)
{
    for (const std::string& trusted : {std::string(), server_->OtherFingerprint()}) {
        auto connection = Make(trusted);
        EXPECT_THROWS_CODE(KeyLogOn(*connection), kGNErrCannotLogIn) << "trusted: " << trusted;
        EXPECT_FALSE(connection->IsConnected());
    }
    // Fingerprints trusted through the installed SSH factory reach the connections it makes.
    GNGetSSHFactory()->SetTrustedHostKeys(Fingerprints(server_->Fingerprint()));
    std::unique_ptr<GNFtpConnectionImp> made(GNGetSSHFactory()->CreateSFtpConnection());
    EXPECT_NO_GEXCEPTION(KeyLogOn(*made));
    GNGetSSHFactory()->SetTrustedHostKeys(GTable<GBuffer>());
}

TEST_F(SftpServerTest, PasswordLogOn)
{
    if (server_->PasswordUser().empty())
        GTEST_SKIP() << "password log-on needs a throwaway local user, which only root can make";
    auto connection = Make(server_->Fingerprint());
    EXPECT_THROWS_CODE(
        connection->Connect(Bytes("127.0.0.1"), Bytes(server_->PasswordUser()), Bytes("wrong"), 10, server_->Port()),
        kGNErrCannotLogIn);
    EXPECT_FALSE(connection->IsConnected());
    ASSERT_NO_GEXCEPTION(connection->Connect(Bytes("127.0.0.1"), Bytes(server_->PasswordUser()),
                                             Bytes(server_->Password()), 10, server_->Port()));
    EXPECT_TRUE(connection->IsConnected());
    WriteFile(local_ / "p.txt", "by password");
    connection->UploadFile(Bytes(remote_ + "/p.txt"), PathOf(local_ / "p.txt"), 0);
    EXPECT_EQ(ReadFile(remote_ + "/p.txt"), "by password");
}

TEST_F(SftpServerTest, ListingDropsDotsAndCompanionsAndLinksAreNoFolders)
{
    WriteFile(remote_ + "/x", "12345");
    WriteFile(remote_ + "/._x", "companion");
    mkdir((remote_ + "/folder").c_str(), 0755);
    symlink((remote_ + "/folder").c_str(), (remote_ + "/link").c_str());
    std::tm when{};
    when.tm_year = 2015 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 31;
    when.tm_hour = 13;
    when.tm_min = 5;
    when.tm_sec = 9;
    when.tm_isdst = -1;
    const utimbuf times{mktime(&when), mktime(&when)};
    utime((remote_ + "/x").c_str(), &times);

    auto connection = Connected();
    GNFtpItemTable items;
    connection->ListFolder(GBuffer(), &items);
    std::map<std::string, GNFtpItem> byName;
    for (const GNFtpItem& item : items)
        byName[BytesOf(item.name)] = item;
    ASSERT_EQ(byName.size(), 3u);
    EXPECT_FALSE(byName["x"].isFolder);
    EXPECT_EQ(byName["x"].size, 5);
    EXPECT_EQ(BytesOf(byName["x"].GetPath()), remote_ + "/x");
    EXPECT_EQ(byName["x"].modified, QDateTime(QDate(2015, 12, 31), QTime(13, 5, 9)));
    EXPECT_TRUE(byName["folder"].isFolder);
    EXPECT_FALSE(byName["link"].isFolder);
    EXPECT_FALSE(connection->FolderExists(Bytes("link")));
    EXPECT_TRUE(connection->FileExists(Bytes("link")));

    // The listing leaves the current folder as it was; a missing folder fails.
    EXPECT_EQ(BytesOf(connection->GetCurrentFolder()), remote_);
    EXPECT_THROWS_CODE(connection->ListFolder(Bytes("missing"), &items), kGNErrPathDoesNotExist);
    EXPECT_EQ(BytesOf(connection->GetCurrentFolder()), remote_);
    EXPECT_TRUE(connection->IsFolderEmpty(Bytes("folder")));
    EXPECT_FALSE(connection->IsFolderEmpty(Bytes("missing")));
    EXPECT_EQ(connection->GetFileSize(Bytes("x")), 5);
    EXPECT_EQ(connection->GetFileSize(Bytes("missing")), -1);
}

TEST_F(SftpServerTest, TransfersBothWaysWithResume)
{
    // One file larger than the component's buffer goes each way; where the size is not the point, a
    // small one does.
    std::string content(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = char(i * 131 % 251);
    WriteFile(local_ / "big.bin", content);
    const std::string small = content.substr(0, 1000);
    WriteFile(local_ / "small.bin", small);
    auto connection = Connected();

    QuietDisplay progress;
    progress.SetRange(-1);
    connection->UploadFileCreatingFolders(Bytes(remote_ + "/a/big.bin"), PathOf(local_ / "big.bin"), &progress);
    EXPECT_EQ(progress.GetPosition(), INT32_MAX);
    // A URL's scheme and host go; the rest is taken from the current folder.
    connection->UploadFileCreatingFolders(Bytes("sftp://host/b/small.bin"), PathOf(local_ / "small.bin"), nullptr);
    EXPECT_EQ(ReadFile(remote_ + "/a/big.bin"), content);
    EXPECT_EQ(ReadFile(remote_ + "/b/small.bin"), small);

    // An upload resumed at an offset keeps the remote bytes before it.
    const size_t offset = content.size() - 1000;
    WriteFile(remote_ + "/resumed.bin", content.substr(0, offset) + "garbage");
    connection->UploadFile(Bytes("resumed.bin"), PathOf(local_ / "big.bin"), int32_t(offset));
    EXPECT_EQ(ReadFile(remote_ + "/resumed.bin").substr(0, content.size()), content);

    // Downloads: without overwrite an existing local file is refused and kept.
    WriteFile(local_ / "down.bin", "mine");
    EXPECT_THROWS_CODE(connection->DownloadFile(Bytes("b/small.bin"), PathOf(local_ / "down.bin"), false),
                       kGNErrLocalFileExistsNoOverwrite);
    EXPECT_EQ(ReadFile(local_ / "down.bin"), "mine");
    QuietDisplay downloadProgress;
    connection->DownloadFileWithProgress(Bytes("a/big.bin"), PathOf(local_ / "fresh.bin"), &downloadProgress);
    EXPECT_EQ(ReadFile(local_ / "fresh.bin"), content);
    connection->DownloadFile(Bytes("b/small.bin"), PathOf(local_ / "down.bin"), true);
    EXPECT_EQ(ReadFile(local_ / "down.bin"), small);
    // A failed download with overwrite leaves the local file whole.
    EXPECT_THROWS_CODE(connection->DownloadFile(Bytes("a/missing.bin"), PathOf(local_ / "down.bin"), true),
                       kGNErrPathDoesNotExist);
    EXPECT_EQ(ReadFile(local_ / "down.bin"), small);

    GPathName chosen;
    connection->DownloadFileToFolder(Bytes("b/small.bin"), PathOf(local_.Path()), chosen);
    EXPECT_NE(Utf8Of(chosen.GetPath()), local_ / "small.bin");
    EXPECT_EQ(ReadFile(Utf8Of(chosen.GetPath())), small);
    EXPECT_EQ(ReadFile(local_ / "small.bin"), small);
}

// A staged download over a file another user shares changes only the file's contents.
TEST_F(SftpServerTest, AStagedDownloadOverASharedFileKeepsAllButItsContents)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file another owner";
    WriteFile(remote_ + "/shared.bin", "downloaded");
    auto connection = Connected();
    ExpectStagedDownloadsKeepSharedFiles(*connection, Bytes("shared.bin"), "downloaded", local_.Path());
}

// Resumed uploads end with the remote file equal to the local one, or are refused before any byte
// moves.
TEST_F(SftpServerTest, ResumedUploadsEndWholeOrNotAtAll)
{
    auto connection = Connected();
    const std::string folder = remote_ + "/";
    ExpectResumedUploadsEndWhole(
        *connection, local_.Path(),
        [&](const std::string& name, const std::string& bytes) { WriteFile(folder + name, bytes); },
        [&](const std::string& name, std::string& bytes) {
            bytes = access((folder + name).c_str(), F_OK) == 0 ? ReadFile(folder + name) : std::string();
            return access((folder + name).c_str(), F_OK) == 0;
        },
        10111035, 10111169);
}

TEST_F(SftpServerTest, FolderRequestsRenameAndDelete)
{
    auto connection = Connected();
    connection->CreateFolder(Bytes("d"));
    EXPECT_NO_GEXCEPTION(connection->CreateFolder(Bytes("d")));
    EXPECT_NO_GEXCEPTION(connection->CreateFolder(GBuffer()));
    WriteFile(remote_ + "/d/f", "abc");
    WriteFile(remote_ + "/d/._f", "companion");
    EXPECT_THROWS_CODE(connection->CreateFolder(Bytes("d/f")), kGNErrLocalFileExistsNoOverwrite);
    EXPECT_THROWS_CODE(connection->CreateFolder(Bytes("missing/x")), kGNErrPathDoesNotExist);

    connection->Rename(Bytes("d/f"), Bytes("d/g"));
    EXPECT_FALSE(test_support::Exists(remote_ + "/d/f"));
    EXPECT_EQ(ReadFile(remote_ + "/d/g"), "abc");
    connection->Rename(Bytes("d/g"), Bytes("d/f"));
    connection->DeleteFile(Bytes("d/f"), true);
    EXPECT_FALSE(test_support::Exists(remote_ + "/d/f"));
    EXPECT_FALSE(test_support::Exists(remote_ + "/d/._f"));

    mkdir((remote_ + "/d/e").c_str(), 0755);
    WriteFile(remote_ + "/d/e/deep", "1234567");
    WriteFile(remote_ + "/d/top", "12");
    EXPECT_EQ(connection->GetFolderSize(Bytes("d")), 9);
    EXPECT_THROWS_CODE(connection->RemoveFolder(Bytes("d")), 10111166);
    connection->Delete(Bytes("d"), false);
    EXPECT_FALSE(test_support::Exists(remote_ + "/d"));
    connection->CreateFolder(Bytes("empty"));
    connection->RemoveFolder(Bytes("empty"));
    EXPECT_FALSE(test_support::Exists(remote_ + "/empty"));
}

// Folder walks go 64 levels below the folder they start from and no further: a deeper tree fails
// before anything in it is removed.
TEST_F(SftpServerTest, FolderWalksStopAtTheDepthLimit)
{
    auto connection = Connected();
    const struct {
        const char* top;
        int levels;
        bool tooDeep;
    } cases[] = {{"fits", 64, false}, {"deep", 65, true}};
    for (const auto& c : cases) {
        std::string path = remote_ + "/" + c.top;
        mkdir(path.c_str(), 0755);
        for (int level = 0; level < c.levels; ++level) {
            path += "/d";
            mkdir(path.c_str(), 0755);
        }
        WriteFile(path + "/f", "xyz");
        if (c.tooDeep) {
            EXPECT_THROWS_CODE(connection->GetFolderSize(Bytes(c.top)), 10111098);
            EXPECT_THROWS_CODE(connection->DeleteFolder(Bytes(c.top), false), 10111098);
            EXPECT_TRUE(test_support::Exists(path + "/f"));
        } else {
            EXPECT_EQ(connection->GetFolderSize(Bytes(c.top)), 3);
            connection->DeleteFolder(Bytes(c.top), false);
            EXPECT_FALSE(test_support::Exists(remote_ + "/" + c.top));
        }
    }
}

// A connection that lets the test raise the prompt event directly.
class PromptProbe : public GNIPWorksSFtpConnectionImp {
public:
    using GNIPWorksSFtpConnectionImp::FireAuthenticationPrompt;
};

TEST_F(SftpServerTest, PromptsGetThePasswordOnlyInPasswordMode)
{
    PromptProbe probe;
    const networktest::LoopbackPort closed(networktest::LoopbackPort::Use::Closed);
    EXPECT_THROWS_CODE(probe.Connect(Bytes("127.0.0.1"), Bytes("u"), Bytes("s3cret"), 5, closed.Port()), 10111088);
    IPWorksSFTPAuthenticationPromptEvent event{"", "Password: ", 0, nullptr, 0};
    probe.FireAuthenticationPrompt(event);
    ASSERT_NE(event.response, nullptr);
    EXPECT_EQ(std::string(event.response, size_t(event.responseLength)), "s3cret");
    // The password is never read back from the component.
    EXPECT_STREQ(probe.GetText(IPWORKS_SFTP_PROP_PASSWORD), "");

    const GBuffer keyFile = Bytes(server_->KeyFile());
    EXPECT_THROWS_CODE(probe.ConnectWithKey(Bytes("127.0.0.1"), Bytes("u"), IPWORKS_SFTP_KEY_PEM_FILE, keyFile,
                                            keyFile.GetLength(), GBuffer(), 5, closed.Port()),
                       10111088);
    IPWorksSFTPAuthenticationPromptEvent keyEvent{"", "Password: ", 0, nullptr, 0};
    probe.FireAuthenticationPrompt(keyEvent);
    EXPECT_EQ(keyEvent.response, nullptr);
}

class SftpFakeTest : public KitTest {
protected:
    ipworks::fake::Script script_{ipworks::Kind::SFTP};
    TempFolder local_;
};

TEST_F(SftpFakeTest, ComponentResultsMapByStepKind)
{
    using Request = std::function<void(GNIPWorksSFtpConnectionImp&, const std::string&)>;
    const Request download = [](GNIPWorksSFtpConnectionImp& c, const std::string& local) {
        c.DownloadFile(Bytes("/r"), PathOf(local + "/d"), true);
    };
    const Request upload = [](GNIPWorksSFtpConnectionImp& c, const std::string& local) {
        WriteFile(local + "/u", "u");
        c.UploadFile(Bytes("/r"), PathOf(local + "/u"), 0);
    };
    const Request removeFolder = [](GNIPWorksSFtpConnectionImp& c, const std::string&) { c.RemoveFolder(Bytes("/r")); };
    const Request list = [](GNIPWorksSFtpConnectionImp& c, const std::string&) {
        GNFtpItemTable items;
        c.ListFolder(Bytes("/r"), &items);
    };
    struct Case {
        int method;
        int result;
        Request request;
        int32_t code;
    } cases[] = {
        {IPWORKS_SFTP_METHOD_DOWNLOAD, 10060, download, 10111087},
        {IPWORKS_SFTP_METHOD_DOWNLOAD, 1108, download, kGNErrLocalFileExistsNoOverwrite},
        {IPWORKS_SFTP_METHOD_DOWNLOAD, 9999, download, 10111006},
        {IPWORKS_SFTP_METHOD_UPLOAD, 9999, upload, 10111035},
        {IPWORKS_SFTP_METHOD_UPLOAD, 1120, upload, 10111132},
        {IPWORKS_SFTP_METHOD_REMOVE_FOLDER, 9999, removeFolder, 10111001},
        {IPWORKS_SFTP_METHOD_REMOVE_FOLDER, 1106, removeFolder, kGNErrPathDoesNotExist},
        {IPWORKS_SFTP_METHOD_LIST, 149, list, 10111041},  // the listing caps, as FTP's
    };
    for (const Case& c : cases) {
        GNIPWorksSFtpConnectionImp connection;
        script_.Queue(c.method, ipworks::fake::Step().Returns(c.result));
        EXPECT_THROWS_CODE(c.request(connection, local_.Path()), c.code) << "result " << c.result;
        EXPECT_FALSE(connection.IsConnected());
    }
}

TEST_F(SftpFakeTest, InterruptFromAnotherThreadAbortsTheTransfer)
{
    GNIPWorksSFtpConnectionImp connection;
    script_.Queue(IPWORKS_SFTP_METHOD_DOWNLOAD, ipworks::fake::Step().WaitsForInterrupt());
    // The interrupt comes while the download runs: one that came before it began would not be its.
    std::thread interrupter([&] {
        if (networktest::WaitUntil([&] { return script_.Waiting() > 0; }, 10000))
            connection.Interrupt();
    });
    EXPECT_THROWS_CODE(connection.DownloadFile(Bytes("/r"), PathOf(local_ / "d"), true), kGNErrAborted);
    interrupter.join();
    EXPECT_GE(script_.Interrupts(), 1);
    // The next operation starts afresh.
    EXPECT_NO_GEXCEPTION(connection.RemoveFolder(Bytes("/r")));
}

}  // namespace

namespace {

// A scripted server that lies about sizes and listings (scripted_sftp_server.py), shared by the
// suite; each test logs on with its own time-out.
class LyingSftpTest : public KitWithSuiteServer<ScriptedSftpServer> {
protected:
    void SetUp() override { ASSERT_TRUE(server_->IsRunning()) << "the scripted SFTP server did not start"; }

    static std::unique_ptr<GNIPWorksSFtpConnectionImp> Trusting()
    {
        auto connection = std::make_unique<GNIPWorksSFtpConnectionImp>();
        connection->SetTrustedHostKeys(Fingerprints(server_->Fingerprint()));
        return connection;
    }

    static std::unique_ptr<GNIPWorksSFtpConnectionImp> Connected(int32_t timeout)
    {
        auto connection = Trusting();
        connection->Connect(Bytes("127.0.0.1"), Bytes(ScriptedSftpServer::kUser), Bytes(ScriptedSftpServer::kPassword),
                            timeout, server_->Port());
        return connection;
    }

    TempFolder local_;
};

// The bytes the process holds from its heap.
int64_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return int64_t(__sanitizer_get_current_allocated_bytes());
#else
    return int64_t(mallinfo2().uordblks);
#endif
}

// Counts a listing's entries and keeps the names of the first few.
class CountingTarget : public GNFtpItemCallback {
public:
    void AddItem(const GNFtpItem& item) override
    {
        // A long name is kept as its length, which is what the tests look at.
        if (++count <= 10)
            names.push_back(item.name.GetLength() > 100 ? std::to_string(item.name.GetLength()) + " bytes"
                                                        : BytesOf(item.name));
    }
    size_t count = 0;
    std::vector<std::string> names;
};

}  // namespace

// A download must bring the size the server stated when it began: a file cut short or padded
// fails with the read error, and the local file stays as it was with nothing left beside it. The
// size is the one FSTAT of the open file states, else the one STAT of its path states; a file no
// size is stated for takes what arrives. A server that answers reads short is read on to the end.
TEST_F(LyingSftpTest, DownloadsMustBringTheStatedSize)
{
    std::string pattern(100000, '\0');
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = char(i * 131 % 251);
    const struct {
        const char* remote;
        int32_t code;
        std::string arrives;  // when it succeeds
    } cases[] = {
        {"/files/true.bin", 0, std::string(1000, 't')},
        {"/files/short.bin", 10111006, ""},
        {"/files/long.bin", 10111006, ""},
        {"/files/nofstat.bin", 10111006, ""},   // FSTAT fails; STAT states more than arrives
        {"/files/sizeless.bin", 10111006, ""},  // FSTAT states no size; STAT does
        {"/files/nofstat-true.bin", 0, std::string(1000, 't')},
        {"/files/unsized.bin", 0, std::string(1000, 'u')},  // no size stated anywhere
        {"/files/dribble.bin", 0, pattern},                 // at most 1,000 bytes a read
        {"/files/dribble-1001.bin", 0, pattern.substr(0, 1001)},
        {"/files/dribble-5000.bin", 0, pattern.substr(0, 5000)},
        {"/files/dribble-29999.bin", 0, pattern.substr(0, 29999)},
        {"/files/dribble-30000.bin", 0, pattern.substr(0, 30000)},
        {"/files/dribble-30001.bin", 0, pattern.substr(0, 30001)},
        // Whole replies, then short ones: the end seen ahead is confirmed, and a reply at an
        // unexpected offset is recovered from (after which the session reads one request at a time).
        {"/files/dribble-late-end.bin", 0, pattern.substr(0, 45000)},
        {"/files/dribble-late.bin", 0, pattern.substr(0, 70000)},
    };
    auto connection = Connected(10);
    for (const auto& c : cases) {
        TempFolder local;
        const std::string target = local / "f.bin";
        WriteFile(target, "OLD local content");
        EXPECT_EQ(CodeRaisedBy([&] { connection->DownloadFile(Bytes(c.remote), PathOf(target), true); }), c.code)
            << c.remote;
        EXPECT_TRUE(ReadFile(target) == (c.code == 0 ? c.arrives : "OLD local content")) << c.remote;
        EXPECT_EQ(EntriesOf(local.Path(), true), std::vector<std::string>{"f.bin"}) << c.remote;
        if (!connection->IsConnected())
            connection = Connected(10);
    }
}

// An upload is done only when the server states the open file keeps the size sent: one that keeps
// fewer bytes fails with the write error; one whose size nobody states cannot be checked.
TEST_F(LyingSftpTest, AnUploadIsDoneOnlyWhenTheServerKeepsWhatWasSent)
{
    WriteFile(local_ / "up.bin", std::string(100000, 'u'));
    const struct {
        const char* remote;
        int32_t code;
    } cases[] = {{"/uploads/keeps-all.bin", 0}, {"/uploads/keeps-less.bin", 10111035}, {"/uploads/unsized.bin", 0}};
    auto connection = Connected(10);
    for (const auto& c : cases) {
        EXPECT_EQ(CodeRaisedBy([&] { connection->UploadFile(Bytes(c.remote), PathOf(local_ / "up.bin"), 0); }), c.code)
            << c.remote;
        EXPECT_TRUE(connection->IsConnected()) << c.remote;
    }
}

// A download that recovered from a reply at an unexpected offset frees the reply libssh2 let go
// of, and the session reads one request at a time from then on: neither that download nor the
// ones after it leave anything behind until the session ends.
TEST_F(LyingSftpTest, ShortRepliesCostNoMemoryPerDownload)
{
    auto connection = Connected(10);
    const std::string target = local_ / "late.bin";
    const auto download = [&](const char* remote) { connection->DownloadFile(Bytes(remote), PathOf(target), true); };
    // Twice: the second replaces the first, so what a replacement keeps per thread is there before counting.
    download("/files/dribble-late-end.bin");
    download("/files/dribble-late-end.bin");
    const int64_t before = HeapInUse();
    download("/files/dribble-late.bin");
    const int64_t afterRecovery = HeapInUse();
    for (int i = 0; i < 40; ++i)
        download("/files/dribble-late.bin");
    // The reply let go of is 1,009 bytes; what stays is libssh2's note of the abandoned request.
    EXPECT_LT(afterRecovery - before, 768);
    EXPECT_LT(HeapInUse() - before, 8 * 1024);
    EXPECT_EQ(ReadFile(target).size(), 70000u);
}

// One name longer than any fixed buffer costs no other entry.
TEST_F(LyingSftpTest, OneLongNameCostsNoOtherEntry)
{
    auto connection = Connected(10);
    CountingTarget target;
    connection->ListFolder(Bytes("/long-name"), &target);
    EXPECT_EQ(target.names, (std::vector<std::string>{"a", "b", "5000 bytes", "c", "d"}));
}

// The empty-folder check stops at the first entry, so a folder that lists without end is found
// not empty at once.
TEST_F(LyingSftpTest, EmptyFolderCheckStopsAtTheFirstEntry)
{
    auto connection = Connected(5);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(connection->IsFolderEmpty(Bytes("/endless")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(connection->IsFolderEmpty(Bytes("/empty")));
}

// Every name or argument of every operation is refused whole when it holds CR, LF or NUL, before
// anything reaches the server: no request goes out, and no connection is made for a log-on.
TEST_F(LyingSftpTest, NamesThatWouldNotGoWholeAreRefusedBeforeAnythingIsSent)
{
    const NameCaseContext context{server_->Port(), ScriptedSftpServer::kUser, ScriptedSftpServer::kPassword,
                                  local_ / "up.txt", local_ / "in"};
    WriteFile(context.localFile, "upload");
    mkdir(context.localFolder.c_str(), 0700);
    auto connected = Connected(10);
    for (const NameCase& row : RemoteNameCases()) {
        for (const std::string& name : UnwholeNames(row.value)) {
            auto fresh = Trusting();
            GNFtpConnectionImp& connection = std::string(row.operation).rfind("Connect", 0) == 0 ? *fresh : *connected;
            const size_t before = server_->Requests().size();
            EXPECT_EQ(CodeRaisedBy([&] { row.run(connection, Bytes(name), context); }), 10111030)
                << row.operation << " " << name.size();
            const std::vector<std::string> after = server_->Requests();
            EXPECT_EQ(after.size(), before) << row.operation << " " << name.size() << " sent " << after.back();
        }
    }
    EXPECT_EQ(ReadFile(context.localFile), "upload");
    EXPECT_TRUE(EntriesOf(context.localFolder, true).empty());
    EXPECT_TRUE(connected->IsConnected());
}

// A home folder whose name holds NUL is taken not at all: the log-on fails and leaves nothing
// connected, and the connection can log on again.
TEST_F(LyingSftpTest, AHomeFolderHoldingNulFailsTheLogOn)
{
    auto connection = Trusting();
    EXPECT_EQ(CodeRaisedBy([&] {
                  connection->Connect(Bytes("127.0.0.1"), Bytes("nulhome"), Bytes(ScriptedSftpServer::kPassword), 10,
                                      server_->Port());
              }),
              10111168);
    EXPECT_FALSE(connection->IsConnected());
    connection->Connect(Bytes("127.0.0.1"), Bytes(ScriptedSftpServer::kUser), Bytes(ScriptedSftpServer::kPassword), 10,
                        server_->Port());
    EXPECT_EQ(BytesOf(connection->GetCurrentFolder()), "/");
}

// A session the component ended after a step stalled past the time-out is no longer connected, and
// the next call says so.
TEST_F(LyingSftpTest, ASessionEndedByAStallIsNotConnected)
{
    auto connection = Connected(1);
    EXPECT_EQ(CodeRaisedBy([&] { connection->DownloadFile(Bytes("/files/stall.bin"), PathOf(local_ / "s"), true); }),
              10111010);
    EXPECT_FALSE(connection->IsConnected());
    EXPECT_EQ(CodeRaisedBy([&] { connection->FileExists(Bytes("/files/true.bin")); }), 10111131);
    EXPECT_FALSE(connection->IsConnected());
}

// A download into a folder that fails, short, long, missing or stalled, leaves the folder as it
// was; a name the local file system cannot hold fails alone with the kit's name error, and a walk
// through a listing goes on with the other entries.
TEST_F(LyingSftpTest, FailedDownloadsLeaveTheFolderAsItWas)
{
    const struct {
        const char* remote;
        int32_t code;
    } cases[] = {{"/files/short.bin", 10111006},
                 {"/files/long.bin", 10111006},
                 {"/files/missing.bin", 10111169},
                 {"/files/stall.bin", 10111010}};
    for (const auto& c : cases) {
        auto connection = Connected(1);
        GPathName chosen;
        EXPECT_EQ(
            CodeRaisedBy([&] { connection->DownloadFileToFolder(Bytes(c.remote), PathOf(local_.Path()), chosen); }),
            c.code)
            << c.remote;
        EXPECT_TRUE(EntriesOf(local_.Path(), true).empty()) << c.remote;
    }

    auto connection = Connected(10);
    EXPECT_EQ(CodesOfDownloadingEach(*connection, Bytes("/walk"), local_.Path()),
              (std::vector<int32_t>{0, 10111090, 0}));
    EXPECT_EQ(EntriesOf(local_.Path(), true).size(), 2u);
}
