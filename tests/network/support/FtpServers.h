// FTP servers for the network tests: Debian's pure-ftpd with a virtual user in a private root, and
// a scripted server (pyftpdlib) for greetings, slow transfers and listings no real server sends.
#pragma once

#include "tests/network/support/ServerProcess.h"

#include <memory>
#include <string>
#include <vector>

namespace networktest {

class PureFtpdServer {
public:
    static constexpr const char* kUser = "tester";
    static constexpr const char* kPassword = "secretpw";

    PureFtpdServer();
    bool IsRunning() const { return port_ > 0; }
    int Port() const { return port_; }
    // The folder the user sees as "/" (owned by the server's user).
    const std::string& Root() const { return root_; }
    // Writes a file below the root (folders made as needed), owned by the server's user.
    void Seed(const std::string& relative, const std::string& contents) const;
    void SeedFolder(const std::string& relative) const;

private:
    PrivateFolder folder_{"pureftpd"};
    ServerProcess process_;
    std::string root_;
    int port_ = 0;
};

class ScriptedFtpServer {
public:
    static constexpr const char* kUser = "tester";
    static constexpr const char* kPassword = "secret";

    // rate: bytes per second of transfers (0: no limit); listing: lines every LIST answers with;
    // behaviour: how the server misbehaves ("wait", "endless:N", "trickle", or lies such as
    // "size:N,pwd:none"; see the script).
    explicit ScriptedFtpServer(const std::string& banner, int rate = 0, const std::string& listing = "",
                               const std::string& behaviour = "");
    bool IsRunning() const { return port_ > 0; }
    int Port() const { return port_; }
    const std::string& Root() const { return root_; }
    // Every command line the server received so far, in order.
    std::vector<std::string> Commands() const;

private:
    PrivateFolder folder_{"scriptedftp"};
    ServerProcess process_;
    std::string root_;
    int port_ = 0;
};

}  // namespace networktest
