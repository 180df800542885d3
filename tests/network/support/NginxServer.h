// A real web server for tests: nginx on loopback ports of its own in a private temporary folder with
// its own configuration, serving files (with Range) over http and over https with each test
// certificate. Started by the constructor, stopped by the destructor.
#pragma once

#include "tests/network/support/ServerProcess.h"
#include "tests/network/support/TestCertificates.h"

#include <map>
#include <memory>
#include <string>

namespace networktest {

class NginxServer {
public:
    NginxServer();
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // False when nginx or openssl is missing or nginx did not start; Why says what happened.
    bool IsRunning() const { return running_; }
    const std::string& Why() const { return why_; }

    // http://127.0.0.1:port/path
    std::string Url(const std::string& path = "/") const;
    // https://localhost:port/path, served with the certificate of that kind.
    std::string HttpsUrl(CertificateKind kind, const std::string& path = "/") const;
    // The CA to trust for the valid, wrong-host and expired certificates (PEM file).
    std::string CaFile() const;
    std::string CertificateFile(CertificateKind kind) const;

    // Puts a file below the served folder (name may hold subfolders that exist).
    void WriteFile(const std::string& name, const std::string& bytes) const;
    // The path a served file has on disk, for files too large to hand over as one string.
    std::string FilePath(const std::string& name) const;

private:
    bool Start();
    void WriteConfig() const;

    PrivateFolder folder_;
    std::unique_ptr<TestCertificates> certificates_;
    ServerProcess process_;
    int httpPort_ = 0;
    std::map<CertificateKind, int> httpsPorts_;
    bool running_ = false;
    std::string why_;
};

}  // namespace networktest
