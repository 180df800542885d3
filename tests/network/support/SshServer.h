// A real SSH server for tests: the system's sshd on a loopback port of its own with its own host key,
// configuration and authorised client key in a private folder, serving SFTP. Key log-on is for
// the current user; password log-on for a throwaway local user, made only when running as root and
// removed again. Started by the constructor, stopped by the destructor.
#pragma once

#include "tests/network/support/ServerProcess.h"

#include <string>

namespace networktest {

class SshServer {
public:
    // passwordUser false: key log-on only, with no user made (whose account files every server
    // started side by side would wait for).
    explicit SshServer(bool passwordUser = true);
    ~SshServer();
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;

    // False when sshd or ssh-keygen is missing or sshd did not start; Why says what happened.
    bool IsRunning() const { return running_; }
    const std::string& Why() const { return why_; }
    int Port() const { return port_; }

    // The host key's "SHA256:..." fingerprint.
    const std::string& Fingerprint() const { return fingerprint_; }
    // The fingerprint of another, freshly made key: what a changed host key looks like.
    std::string OtherFingerprint() const;

    // The current user and the private key file whose public half is authorised for it.
    const std::string& KeyUser() const { return keyUser_; }
    std::string KeyFile() const { return folder_.File("client_key"); }
    std::string KnownHostsFile() const { return folder_.File("known_hosts"); }

    // The throwaway user for password log-on; empty when none could be made (not root).
    const std::string& PasswordUser() const { return passwordUser_; }
    const std::string& Password() const { return password_; }

    // A folder below the private folder that both users may write, for the tests' remote files.
    std::string DataFolder() const { return folder_.File("data"); }

private:
    bool MakeKeys();
    void MakePasswordUser();
    bool Start();

    PrivateFolder folder_;
    ServerProcess process_;
    int port_ = 0;
    bool running_ = false;
    std::string why_;
    std::string fingerprint_;
    std::string keyUser_;
    std::string passwordUser_;
    std::string password_;
};

// The "SHA256:..." fingerprint of a public key file, empty when ssh-keygen cannot read it.
std::string FingerprintOfKeyFile(const std::string& publicKeyFile);

}  // namespace networktest
