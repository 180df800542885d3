// What the FTP and SFTP tests share: the table of every file-transfer operation and every remote
// name or argument it takes (a name that holds CR, LF or NUL must be refused before anything is
// sent), the table of resumed uploads, downloads over a shared file, a walk that downloads each
// entry of a listing, and the entries of a local folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/core/GBuffer.h"
#include "network/transfer/GNFtpConnectionImp.h"
#include "tests/network/support/NetworkTestSupport.h"
#include "tests/support/ItemMetadata.h"
#include "tests/support/SharedFile.h"
#include "tests/support/TempFolder.h"

namespace network_test {

// Where the operations of a row take their other arguments from: a server to log on to, a local
// file to upload, a local folder to download into.
struct NameCaseContext {
    int port = 0;
    std::string user;
    std::string password;
    std::string localFile;
    std::string localFolder;
};

struct NameCase {
    const char* operation;  // and which of its arguments holds the name
    const char* value;      // what that argument would hold, before it is spoilt
    bool ftp;               // the operation takes a name under FTP (ConnectWithKey does nothing there)
    std::function<void(GNFtpConnectionImp&, const GBuffer&, const NameCaseContext&)> run;
};

inline std::vector<NameCase> RemoteNameCases()
{
    using C = GNFtpConnectionImp;
    using X = NameCaseContext;
    const GBuffer plain = Bytes("/victim");
    return {
        {"ListFolder", "/victim", true,
         [](C& c, const GBuffer& n, const X&) {
             GNFtpItemTable items;
             c.ListFolder(n, &items);
         }},
        {"GetFolderSize", "/victim", true, [](C& c, const GBuffer& n, const X&) { c.GetFolderSize(n); }},
        {"Delete", "/victim", true, [](C& c, const GBuffer& n, const X&) { c.Delete(n, false); }},
        {"DeleteFile", "/victim", true, [](C& c, const GBuffer& n, const X&) { c.DeleteFile(n, true); }},
        {"DeleteFolder", "/victim", true, [](C& c, const GBuffer& n, const X&) { c.DeleteFolder(n, false); }},
        {"RemoveFolder", "/victim", true, [](C& c, const GBuffer& n, const X&) { c.RemoveFolder(n); }},
        {"Rename path", "/victim", true, [](C& c, const GBuffer& n, const X&) { c.Rename(n, Bytes("renamed")); }},
        {"Rename new name", "kept", true, [plain](C& c, const GBuffer& n, const X&) { c.Rename(plain, n); }},
        {"CreateFolder", "/victim", true, [](C& c, const GBuffer& n, const X&) { c.CreateFolder(n); }},
        {"UploadFile", "/victim", true,
         [](C& c, const GBuffer& n, const X& x) { c.UploadFile(n, PathOf(x.localFile), 0); }},
        {"UploadFile at an offset", "/victim", true,
         [](C& c, const GBuffer& n, const X& x) { c.UploadFile(n, PathOf(x.localFile), 2); }},
        {"UploadFileCreatingFolders", "/victim", true,
         [](C& c, const GBuffer& n, const X& x) { c.UploadFileCreatingFolders(n, PathOf(x.localFile), nullptr); }},
        {"DownloadFile", "/victim", true,
         [](C& c, const GBuffer& n, const X& x) { c.DownloadFile(n, PathOf(x.localFolder + "/got"), true); }},
        {"DownloadFileToFolder", "/victim", true,
         [](C& c, const GBuffer& n, const X& x) {
             GPathName chosen;
             c.DownloadFileToFolder(n, PathOf(x.localFolder), chosen);
         }},
        {"DownloadFileWithProgress", "/victim", true,
         [](C& c, const GBuffer& n, const X& x) {
             c.DownloadFileWithProgress(n, PathOf(x.localFolder + "/got"), nullptr);
         }},
        {"FileExists", "/victim", true, [](C& c, const GBuffer& n, const X&) { c.FileExists(n); }},
        {"FolderExists", "/victim", true, [](C& c, const GBuffer& n, const X&) { c.FolderExists(n); }},
        {"IsFolderEmpty", "/victim", true, [](C& c, const GBuffer& n, const X&) { c.IsFolderEmpty(n); }},
        {"Exists", "/victim", true, [](C& c, const GBuffer& n, const X&) { c.Exists(n); }},
        {"ChangeFolder", "/victim", true, [](C& c, const GBuffer& n, const X&) { c.ChangeFolder(n); }},
        {"GetFileSize", "/victim", true, [](C& c, const GBuffer& n, const X&) { c.GetFileSize(n); }},
        {"SetFirewall host", "h", true,
         [](C& c, const GBuffer& n, const X&) { c.SetFirewall(1, n, Bytes("u"), Bytes("p"), 1080); }},
        {"SetFirewall user", "u", true,
         [](C& c, const GBuffer& n, const X&) { c.SetFirewall(1, Bytes("h"), n, Bytes("p"), 1080); }},
        {"SetFirewall password", "p", true,
         [](C& c, const GBuffer& n, const X&) { c.SetFirewall(1, Bytes("h"), Bytes("u"), n, 1080); }},
        {"Connect host", "127.0.0.1", true,
         [](C& c, const GBuffer& n, const X& x) { c.Connect(n, Bytes(x.user), Bytes(x.password), 1, x.port); }},
        {"Connect user", "tester", true,
         [](C& c, const GBuffer& n, const X& x) { c.Connect(Bytes("127.0.0.1"), n, Bytes(x.password), 1, x.port); }},
        {"Connect password", "secret", true,
         [](C& c, const GBuffer& n, const X& x) { c.Connect(Bytes("127.0.0.1"), Bytes(x.user), n, 1, x.port); }},
        {"ConnectWithKey host", "127.0.0.1", false,
         [](C& c, const GBuffer& n, const X& x) {
             c.ConnectWithKey(n, Bytes(x.user), 7, Bytes("key"), 3, GBuffer(), 1, x.port);
         }},
        {"ConnectWithKey user", "tester", false,
         [](C& c, const GBuffer& n, const X& x) {
             c.ConnectWithKey(Bytes("127.0.0.1"), n, 7, Bytes("key"), 3, GBuffer(), 1, x.port);
         }},
    };
}

// Each name made from the value a row would otherwise take: cut by a NUL, or followed by a second
// command after CR LF, LF alone or CR alone.
inline std::vector<std::string> UnwholeNames(const std::string& value)
{
    return {value + std::string("\0.bak", 5), value + "\r\nMKD injected", value + "\nMKD injected",
            value + "\rMKD injected"};
}

// Downloads `remote`, which holds `contents`, with overwrite over a file another user shares with a
// group, under a name that is not ASCII (so the download is staged), in each kind of folder: only
// the file's contents change; its owner, group, access ACL, attributes and mode stay.
inline void ExpectStagedDownloadsKeepSharedFiles(GNFtpConnectionImp& connection, const GBuffer& remote,
                                                 const std::string& contents, const std::string& localFolder)
{
    for (const auto& c : test_support::kFolderKinds) {
        const std::string folder = localFolder + "/shared-" + std::to_string(int(c.kind));
        ASSERT_TRUE(test_support::MakeFolderOfKind(folder, c.kind)) << c.what;
        const std::string target = folder + "/\xc3\xbc"
                                            "ber.bin";
        WriteFile(target, "old");
        ASSERT_TRUE(test_support::MakeSharedFile(target)) << c.what;
        const auto before = test_support::MetadataOf(target);
        connection.DownloadFile(remote, PathOf(target), true);
        EXPECT_EQ(ReadFile(target), contents) << c.what;
        EXPECT_EQ(test_support::MetadataOf(target), before) << c.what;
    }
}

// Uploads resumed at an odd offset of a local file of odd length onto a remote file shorter than,
// as long as and longer than the local one, onto one shorter than the offset and onto none. After
// each the remote file equals the local one, or the upload was refused before any byte moved (the
// remote file as it was) with `refused`, or `missing` for a remote file that is not there.
// `seed` puts a remote file in place; `read` reads one back, false when it is not there.
inline void ExpectResumedUploadsEndWhole(GNFtpConnectionImp& connection, const std::string& localFolder,
                                         const std::function<void(const std::string&, const std::string&)>& seed,
                                         const std::function<bool(const std::string&, std::string&)>& read,
                                         int32_t refused, int32_t missing)
{
    std::string local(100003, '\0');
    for (size_t i = 0; i < local.size(); ++i)
        local[i] = char(i * 131 % 251);
    const std::string localFile = localFolder + "/resumed.bin";
    WriteFile(localFile, local);
    constexpr size_t kStart = 54321;
    const struct {
        const char* name;
        bool exists;
        size_t kept;    // bytes of the local file the remote one begins with
        size_t others;  // bytes of other content after them
        int32_t code;
    } cases[] = {
        {"shorter", true, kStart, 101, 0},
        {"as-long", true, kStart, local.size() - kStart, 0},
        {"longer", true, kStart, local.size() - kStart + 777, refused},
        {"short-of-the-offset", true, kStart - 1, 0, refused},
        {"missing", false, 0, 0, missing},
    };
    for (const auto& c : cases) {
        const std::string before = local.substr(0, c.kept) + std::string(c.others, 'z');
        if (c.exists)
            seed(c.name, before);
        EXPECT_EQ(CodeRaisedBy([&] { connection.UploadFile(Bytes(c.name), PathOf(localFile), int32_t(kStart)); }),
                  c.code)
            << c.name;
        std::string after;
        const bool there = read(c.name, after);
        EXPECT_EQ(there, c.exists) << c.name;
        EXPECT_TRUE(after == (c.code == 0 ? local : c.exists ? before : std::string())) << c.name;
    }
}

// Lists the remote folder and downloads each entry into the local folder, going on after a failure
// as a caller walking a listing does; the code each download raised, 0 for none.
inline std::vector<int32_t> CodesOfDownloadingEach(GNFtpConnectionImp& connection, const GBuffer& folder,
                                                   const std::string& local)
{
    GNFtpItemTable items;
    connection.ListFolder(folder, &items);
    std::vector<int32_t> codes;
    for (const GNFtpItem& item : items) {
        GPathName chosen;
        codes.push_back(CodeRaisedBy([&] { connection.DownloadFileToFolder(item.GetPath(), PathOf(local), chosen); }));
    }
    return codes;
}

using test_support::EntriesOf;

}  // namespace network_test
