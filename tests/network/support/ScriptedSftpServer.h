// A scripted SFTP server for tests (python3-paramiko) that lies about sizes and listings: files
// shorter or longer than stated, sizes stated only by STAT, reads answered short or late, a
// listing without end, one of 1,000,001 entries and one with a name of 5,000 bytes
// (scripted_sftp_server.py lists its made-up tree). It writes down every connection and request it
// receives. It binds a port of its own and tells it back; the fixture ends it by its process id.
#pragma once

#include "tests/network/support/ServerProcess.h"

#include <string>
#include <vector>

namespace networktest {

class ScriptedSftpServer {
public:
    static constexpr const char* kUser = "tester";
    static constexpr const char* kPassword = "secret";

    ScriptedSftpServer();
    bool IsRunning() const { return port_ > 0; }
    int Port() const { return port_; }
    // The host key's "SHA256:..." fingerprint.
    const std::string& Fingerprint() const { return fingerprint_; }
    // Every connection ("accepted") and SFTP request (its kind and first text) so far, in order.
    std::vector<std::string> Requests() const;

private:
    PrivateFolder folder_{"scriptedsftp"};
    ServerProcess process_;
    std::string fingerprint_;
    int port_ = 0;
};

}  // namespace networktest
