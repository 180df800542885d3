// Tests of the FTP component against the scripted FTP server: a name or argument that a line end
// or NUL would split or cut never reaches the server, whichever call carries it, and a resumed
// download of a file that has shrunk below the start offset fails and keeps the local file.
#include "compat/ipworks/IPWorksFTP.h"
#include "tests/network/support/FtpServers.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using networktest::ScriptedFtpServer;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::WriteFile;

int SetText(IPWorksFTP* ftp, int property, const std::string& text)
{
    return IPWorks_FTP_Set(ftp, property, 0, text.c_str(), 0);
}

int SetNumber(IPWorksFTP* ftp, int property, int number)
{
    return IPWorks_FTP_Set(ftp, property, 0, IPWorksIntValue(number), 0);
}

// Runs a method with one parameter of the given bytes, handed with their length.
int DoWith(IPWorksFTP* ftp, int method, const std::string& parameter)
{
    void* params[1] = {const_cast<char*>(parameter.data())};
    int lengths[1] = {int(parameter.size())};
    return IPWorks_FTP_Do(ftp, method, 1, params, lengths);
}

int Do(IPWorksFTP* ftp, int method)
{
    return IPWorks_FTP_Do(ftp, method, 0, nullptr, nullptr);
}

// One component logged on to a scripted server.
class FTPComponentTest : public ::testing::Test {
protected:
    void LogOn(const ScriptedFtpServer& server)
    {
        ASSERT_TRUE(server.IsRunning());
        SetText(ftp_, IPWORKS_FTP_PROP_REMOTE_HOST, "127.0.0.1");
        SetNumber(ftp_, IPWORKS_FTP_PROP_REMOTE_PORT, server.Port());
        SetText(ftp_, IPWORKS_FTP_PROP_USER, ScriptedFtpServer::kUser);
        SetText(ftp_, IPWORKS_FTP_PROP_PASSWORD, ScriptedFtpServer::kPassword);
        SetNumber(ftp_, IPWORKS_FTP_PROP_TIMEOUT, 5);
        ASSERT_EQ(Do(ftp_, IPWORKS_FTP_METHOD_LOGON), 0) << IPWorks_FTP_GetLastError(ftp_);
    }
    void TearDown() override { IPWorks_FTP_Destroy(ftp_); }

    IPWorksFTP* ftp_ = IPWorks_FTP_Create(nullptr, nullptr);
    TempFolder local_;
};

}  // namespace

// Every way a text reaches a command: the transfers and listings of the remote file in either
// mode, the methods that take a name, the working folder and a raw command.
TEST_F(FTPComponentTest, NamesThatWouldNotGoWholeNeverReachTheServer)
{
    ScriptedFtpServer server("names");
    LogOn(server);
    WriteFile(server.Root() + "/x", "remote");
    WriteFile(local_ / "up.txt", "local");
    const std::string injected = "x\r\nMKD injected";
    using Call = std::function<int()>;
    const auto withRemoteFile = [&](int mode, int method) -> Call {
        return [&, mode, method] {
            SetNumber(ftp_, IPWORKS_FTP_PROP_TRANSFER_MODE, mode);
            SetText(ftp_, IPWORKS_FTP_PROP_REMOTE_FILE, "x");
            const int set = SetText(ftp_, IPWORKS_FTP_PROP_REMOTE_FILE, injected);
            return set != 0 ? set : Do(ftp_, method);
        };
    };
    const struct {
        const char* what;
        Call call;
    } rows[] = {
        {"ASCII RETR", withRemoteFile(1, IPWORKS_FTP_METHOD_DOWNLOAD)},
        {"binary RETR", withRemoteFile(2, IPWORKS_FTP_METHOD_DOWNLOAD)},
        {"ASCII STOR", withRemoteFile(1, IPWORKS_FTP_METHOD_UPLOAD)},
        {"binary STOR", withRemoteFile(2, IPWORKS_FTP_METHOD_UPLOAD)},
        {"LIST with a mask", withRemoteFile(1, IPWORKS_FTP_METHOD_LIST_DETAILS)},
        {"NLST with a mask", withRemoteFile(1, IPWORKS_FTP_METHOD_LIST_NAMES)},
        {"DELE", [&] { return DoWith(ftp_, IPWORKS_FTP_METHOD_DELETE_FILE, injected); }},
        {"MKD", [&] { return DoWith(ftp_, IPWORKS_FTP_METHOD_MAKE_FOLDER, injected); }},
        {"RMD", [&] { return DoWith(ftp_, IPWORKS_FTP_METHOD_REMOVE_FOLDER, injected); }},
        {"RNTO", [&] { return DoWith(ftp_, IPWORKS_FTP_METHOD_RENAME, injected); }},
        {"DELE cut by a NUL", [&] { return DoWith(ftp_, IPWORKS_FTP_METHOD_DELETE_FILE, std::string("x\0.bak", 6)); }},
        {"CWD", [&] { return SetText(ftp_, IPWORKS_FTP_PROP_REMOTE_PATH, injected); }},
        {"raw command", [&] { return SetText(ftp_, IPWORKS_FTP_PROP_COMMAND, "NOOP\r\nMKD injected"); }},
    };
    SetText(ftp_, IPWORKS_FTP_PROP_LOCAL_FILE, local_ / "up.txt");
    SetNumber(ftp_, IPWORKS_FTP_PROP_OVERWRITE, 1);
    for (const auto& row : rows) {
        const size_t before = server.Commands().size();
        EXPECT_EQ(row.call(), IPWORKS_ERR_INVALID_ARGUMENT) << row.what;
        const std::vector<std::string> after = server.Commands();
        for (size_t i = before; i < after.size(); ++i)
            EXPECT_EQ(after[i].find("injected"), std::string::npos) << row.what << ": " << after[i];
        EXPECT_EQ(IPWorksIntOf(IPWorks_FTP_Get(ftp_, IPWORKS_FTP_PROP_CONNECTED, 0, nullptr, nullptr)), 1) << row.what;
    }
    struct stat status {};
    EXPECT_NE(lstat((server.Root() + "/injected").c_str(), &status), 0);
    EXPECT_EQ(ReadFile(server.Root() + "/x"), "remote");
}

// The server now holds 30,000 bytes; a resume from 40,000 that it answers with REST 350 and no data
// fails and keeps the local file, where a resume from 20,000 fetches the rest.
TEST_F(FTPComponentTest, AResumePastTheEndOfAShrunkFileFails)
{
    ScriptedFtpServer server("resume", 0, "", "rest:lenient");
    LogOn(server);
    std::string remote(30000, '\0');
    for (size_t i = 0; i < remote.size(); ++i)
        remote[i] = char('a' + i % 26);
    WriteFile(server.Root() + "/f.bin", remote);
    const struct {
        int start;
        int result;
    } rows[] = {{40000, IPWORKS_ERR_TRANSFER}, {20000, 0}};
    for (const auto& row : rows) {
        TempFolder local;
        const std::string target = local / "f.bin";
        const std::string mine(size_t(row.start), 'L');
        WriteFile(target, mine);
        SetText(ftp_, IPWORKS_FTP_PROP_REMOTE_FILE, "f.bin");
        SetText(ftp_, IPWORKS_FTP_PROP_LOCAL_FILE, target);
        SetNumber(ftp_, IPWORKS_FTP_PROP_OVERWRITE, 1);
        SetText(ftp_, IPWORKS_FTP_PROP_START_BYTE, std::to_string(row.start));
        EXPECT_EQ(Do(ftp_, IPWORKS_FTP_METHOD_DOWNLOAD), row.result) << row.start;
        EXPECT_EQ(ReadFile(target), row.result == 0 ? mine + remote.substr(size_t(row.start)) : mine) << row.start;
    }
}
