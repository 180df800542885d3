// Implements starting the FTP test servers: pure-ftpd with a virtual user chrooted into a private
// root on a loopback port held for it until it listens there, and the scripted pyftpdlib server.
#include "tests/network/support/FtpServers.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace networktest {

namespace {

constexpr const char* kServerUser = "nobody";
constexpr const char* kServerGroup = "nogroup";

void OwnByServer(const std::string& path)
{
    const passwd* user = getpwnam(kServerUser);
    const group* grp = getgrnam(kServerGroup);
    if (user && grp && chown(path.c_str(), user->pw_uid, grp->gr_gid) != 0)
        return;
}

void MakeFolders(const std::string& root, const std::string& relative)
{
    std::string path = root;
    size_t start = 0;
    while (start < relative.size()) {
        size_t slash = relative.find('/', start);
        if (slash == std::string::npos)
            slash = relative.size();
        path += "/" + relative.substr(start, slash - start);
        mkdir(path.c_str(), 0755);
        OwnByServer(path);
        start = slash + 1;
    }
}

}  // namespace

PureFtpdServer::PureFtpdServer()
{
    root_ = folder_.File("home");
    mkdir(root_.c_str(), 0755);
    OwnByServer(root_);
    const std::string passwords = folder_.File("users.passwd");
    const std::string database = folder_.File("users.pdb");
    // The user's line with a SHA-512 crypt hash: quick to check, unlike the tool's default hash.
    const passwd* user = getpwnam(kServerUser);
    const group* grp = getgrnam(kServerGroup);
    std::string hash;
    if (!user || !grp || !RunProgram({"/usr/bin/openssl", "passwd", "-6", "-salt", "testsalt", kPassword}, &hash))
        return;
    while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r'))
        hash.pop_back();
    std::ofstream(passwords) << kUser << ":" << hash << ":" << user->pw_uid << ":" << grp->gr_gid << "::" << root_
                             << "/./::::::::::::\n";
    if (!RunProgram({"/usr/bin/pure-pw", "mkdb", database, "-f", passwords}))
        return;
    // -E no anonymous logins, -A chroot, -H no name look-ups, -D dot files listed, -U umasks, -L
    // listings of up to 100,000 entries.
    const auto launch = [&](const std::vector<int>& ports) -> std::vector<std::string> {
        return {"/usr/sbin/pure-ftpd",
                "-S",
                "127.0.0.1," + std::to_string(ports[0]),
                "-l",
                "puredb:" + database,
                "-E",
                "-A",
                "-H",
                "-D",
                "-U",
                "133:022",
                "-c",
                "20",
                "-C",
                "20",
                "-L",
                "100000:5"};
    };
    std::vector<int> ports;
    if (StartOnReservedPorts(process_, 1, launch, ports))
        port_ = ports[0];
}

void PureFtpdServer::Seed(const std::string& relative, const std::string& contents) const
{
    size_t slash = relative.rfind('/');
    if (slash != std::string::npos)
        MakeFolders(root_, relative.substr(0, slash));
    const std::string path = root_ + "/" + relative;
    std::ofstream(path, std::ios::binary) << contents;
    OwnByServer(path);
}

void PureFtpdServer::SeedFolder(const std::string& relative) const
{
    MakeFolders(root_, relative);
}

ScriptedFtpServer::ScriptedFtpServer(const std::string& banner, int rate, const std::string& listing,
                                     const std::string& behaviour)
{
    root_ = folder_.File("root");
    mkdir(root_.c_str(), 0700);
    std::string line;
    if (process_.Start({"/usr/bin/python3", NETWORK_TEST_SUPPORT_DIR "/scripted_ftp_server.py", root_, banner,
                        std::to_string(rate), listing, behaviour},
                       &line))
        port_ = std::atoi(line.c_str());
}

std::vector<std::string> ScriptedFtpServer::Commands() const
{
    return LinesOfFile(root_ + ".commands");
}

}  // namespace networktest
