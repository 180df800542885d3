// A real directory server for tests: slapd with its own configuration and database in a private
// folder (loaded with slapadd), a small schema for the account attributes, on loopback ports of its
// own for ldap (with StartTLS) and ldaps with test certificates. Started by the constructor.
#pragma once

#include "tests/network/support/ServerProcess.h"
#include "tests/network/support/TestCertificates.h"

#include <memory>
#include <string>

namespace networktest {

class SlapdServer {
public:
    // extraLdif: a file of further entries loaded after the test directory's own.
    // allowUnauthenticatedBinds: a bind with a DN and an empty password succeeds (anonymously), as
    // some servers are set up to do.
    explicit SlapdServer(const std::string& extraLdif = "", bool allowUnauthenticatedBinds = false);
    bool IsRunning() const { return running_; }
    const std::string& Why() const { return why_; }
    int Port() const { return port_; }        // ldap, StartTLS offered
    int TlsPort() const { return tlsPort_; }  // ldaps
    std::string CaFile() const { return certificates_ ? certificates_->CaFile() : std::string(); }

    static constexpr const char* kBaseDN = "dc=corp,dc=example";
    static constexpr const char* kServiceDN = "cn=Service,dc=corp,dc=example";
    static constexpr const char* kServicePassword = "svc-secret";

private:
    bool Start(const std::string& extraLdif, bool allowUnauthenticatedBinds);

    PrivateFolder folder_;
    std::unique_ptr<TestCertificates> certificates_;
    ServerProcess process_;
    int port_ = 0;
    int tlsPort_ = 0;
    bool running_ = false;
    std::string why_;
};

// A directory server that answers every search with an entry message declaring 512 MiB (a script
// on a loopback port it chooses), for the bound on what a search reads.
class OversizedLdapServer {
public:
    OversizedLdapServer();
    bool IsRunning() const { return port_ > 0; }
    int Port() const { return port_; }

private:
    ServerProcess process_;
    int port_ = 0;
};

}  // namespace networktest
