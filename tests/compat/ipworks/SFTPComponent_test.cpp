// Tests of the SFTP component against a scripted server: listings that go on without end or past
// the caps end at the time-out and at the caps with FTP's error, and a name a line end or NUL would
// split or cut never reaches the server.
#include "compat/ipworks/IPWorksSFTP.h"
#include "tests/network/support/ScriptedSftpServer.h"
#include "tests/network/support/Watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace {

// Accepts the server's host key by its fingerprint and counts listing entries.
struct Listener {
    std::string fingerprint;
    size_t entries = 0;
};

int ListeningSink(void* context, int id, void* params)
{
    auto& listener = *static_cast<Listener*>(context);
    if (id == IPWORKS_SFTP_EVENT_SERVER_AUTHENTICATION) {
        auto* event = static_cast<IPWorksSFTPServerAuthenticationEvent*>(params);
        event->accept = listener.fingerprint == event->fingerprint ? 1 : 0;
    } else if (id == IPWORKS_SFTP_EVENT_DIR_LIST) {
        ++listener.entries;
    }
    return 0;
}

class SFTPComponentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new networktest::ScriptedSftpServer(); }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server_->IsRunning()) << "the scripted SFTP server did not start"; }

    static networktest::ScriptedSftpServer* server_;
};

networktest::ScriptedSftpServer* SFTPComponentTest::server_ = nullptr;

}  // namespace

TEST_F(SFTPComponentTest, ListingsEndAtTheTimeOutAndAtTheCaps)
{
    using Clock = std::chrono::steady_clock;
    const struct {
        const char* folder;
        int timeout;
        int result;
        std::chrono::seconds within;
    } cases[] = {{"/endless", 1, IPWORKS_ERR_TIMEOUT, std::chrono::seconds(3)},
                 {"/million", 60, IPWORKS_SFTP_ERR_LISTING_TOO_LONG, std::chrono::seconds(40)}};
    for (const auto& c : cases) {
        Listener listener{server_->Fingerprint()};
        IPWorksSFTP* sftp = IPWorksSSH_SFTP_Create(&ListeningSink, &listener);
        IPWorksSSH_SFTP_Set(sftp, IPWORKS_SFTP_PROP_USER, 0, networktest::ScriptedSftpServer::kUser, 0);
        IPWorksSSH_SFTP_Set(sftp, IPWORKS_SFTP_PROP_PASSWORD, 0, networktest::ScriptedSftpServer::kPassword, 0);
        IPWorksSSH_SFTP_Set(sftp, IPWORKS_SFTP_PROP_TIMEOUT, 0, IPWorksIntValue(c.timeout), 0);
        void* logOn[2] = {const_cast<char*>("127.0.0.1"), const_cast<void*>(IPWorksIntValue(server_->Port()))};
        int lengths[2] = {0, 0};
        ASSERT_EQ(IPWorksSSH_SFTP_Do(sftp, IPWORKS_SFTP_METHOD_LOG_ON, 2, logOn, lengths), 0)
            << IPWorksSSH_SFTP_GetLastError(sftp);
        IPWorksSSH_SFTP_Set(sftp, IPWORKS_SFTP_PROP_REMOTE_PATH, 0, c.folder, 0);
        const auto start = Clock::now();
        {
            const network_test::Watchdog watchdog(
                [sftp] { IPWorksSSH_SFTP_Do(sftp, IPWORKS_SFTP_METHOD_INTERRUPT, 0, nullptr, nullptr); }, c.within);
            EXPECT_EQ(IPWorksSSH_SFTP_Do(sftp, IPWORKS_SFTP_METHOD_LIST, 0, nullptr, nullptr), c.result) << c.folder;
        }
        EXPECT_LT(Clock::now() - start, c.within) << c.folder;
        EXPECT_LE(listener.entries, 1000000u) << c.folder;
        IPWorksSSH_SFTP_Destroy(sftp);
    }
}

// A name for the server that a line end or NUL would split or cut is refused before any request
// goes out, whichever property or method parameter carries it.
TEST_F(SFTPComponentTest, NamesThatWouldNotGoWholeNeverReachTheServer)
{
    Listener listener{server_->Fingerprint()};
    IPWorksSFTP* sftp = IPWorksSSH_SFTP_Create(&ListeningSink, &listener);
    IPWorksSSH_SFTP_Set(sftp, IPWORKS_SFTP_PROP_USER, 0, networktest::ScriptedSftpServer::kUser, 0);
    IPWorksSSH_SFTP_Set(sftp, IPWORKS_SFTP_PROP_PASSWORD, 0, networktest::ScriptedSftpServer::kPassword, 0);
    void* logOn[2] = {const_cast<char*>("127.0.0.1"), const_cast<void*>(IPWorksIntValue(server_->Port()))};
    int logOnLengths[2] = {0, 0};
    ASSERT_EQ(IPWorksSSH_SFTP_Do(sftp, IPWORKS_SFTP_METHOD_LOG_ON, 2, logOn, logOnLengths), 0)
        << IPWorksSSH_SFTP_GetLastError(sftp);
    const std::string cut("/files/true.bin\0.bak", 20);
    const std::string split = "/files/true.bin\r\nx";
    const auto withName = [sftp](int method, const std::string& name) {
        void* params[1] = {const_cast<char*>(name.data())};
        int lengths[1] = {int(name.size())};
        return IPWorksSSH_SFTP_Do(sftp, method, 1, params, lengths);
    };
    const struct {
        const char* what;
        std::function<int()> call;
    } rows[] = {
        {"remove cut", [&] { return withName(IPWORKS_SFTP_METHOD_DELETE_FILE, cut); }},
        {"mkdir cut", [&] { return withName(IPWORKS_SFTP_METHOD_MAKE_FOLDER, cut); }},
        {"rmdir cut", [&] { return withName(IPWORKS_SFTP_METHOD_REMOVE_FOLDER, cut); }},
        {"rename to cut", [&] { return withName(IPWORKS_SFTP_METHOD_RENAME, cut); }},
        {"remove split", [&] { return withName(IPWORKS_SFTP_METHOD_DELETE_FILE, split); }},
        {"remote file split",
         [&] { return IPWorksSSH_SFTP_Set(sftp, IPWORKS_SFTP_PROP_REMOTE_FILE, 0, split.c_str(), 0); }},
        {"remote path split",
         [&] { return IPWorksSSH_SFTP_Set(sftp, IPWORKS_SFTP_PROP_REMOTE_PATH, 0, split.c_str(), 0); }},
    };
    for (const auto& row : rows) {
        const size_t before = server_->Requests().size();
        EXPECT_EQ(row.call(), IPWORKS_ERR_INVALID_ARGUMENT) << row.what;
        EXPECT_EQ(server_->Requests().size(), before) << row.what << " sent " << server_->Requests().back();
    }
    IPWorksSSH_SFTP_Destroy(sftp);
}
