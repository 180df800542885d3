// Implements starting the scripted SFTP server: a fresh host key made with ssh-keygen, then the
// script, whose first line is the port it bound; and reading the requests it wrote down.
#include "tests/network/support/ScriptedSftpServer.h"

#include "tests/network/support/SshServer.h"

#include <cstdlib>
#include <fstream>

namespace networktest {

ScriptedSftpServer::ScriptedSftpServer()
{
    const std::string key = folder_.File("host_key");
    if (!RunProgram({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "test", "-f", key}))
        return;
    fingerprint_ = FingerprintOfKeyFile(key + ".pub");
    std::string line;
    if (process_.Start({"/usr/bin/python3", NETWORK_TEST_SUPPORT_DIR "/scripted_sftp_server.py", key,
                        folder_.File("requests.log")},
                       &line))
        port_ = std::atoi(line.c_str());
}

std::vector<std::string> ScriptedSftpServer::Requests() const
{
    return LinesOfFile(folder_.File("requests.log"));
}

}  // namespace networktest
