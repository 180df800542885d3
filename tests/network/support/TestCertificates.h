// Certificates made with openssl for one test run: a private CA and server certificates that are
// valid, for the wrong host, expired, or self-signed.
#pragma once

#include <string>

namespace networktest {

enum class CertificateKind { Valid, WrongHost, Expired, SelfSigned };

class TestCertificates {
public:
    // Makes every certificate in `folder`; throws std::runtime_error when openssl fails.
    explicit TestCertificates(const std::string& folder);

    // The CA that signed every certificate but the self-signed one (PEM).
    std::string CaFile() const { return folder_ + "/ca.pem"; }
    std::string CertificateFile(CertificateKind kind) const;
    std::string KeyFile(CertificateKind kind) const;

private:
    std::string folder_;
};

// The file name stem of each kind ("valid", "wronghost", "expired", "selfsigned").
const char* CertificateStem(CertificateKind kind);

}  // namespace networktest
