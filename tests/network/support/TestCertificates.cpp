// Implements making the test certificates with the openssl command: a CA, leaf certificates it
// signs through "openssl ca" (which can set dates in the past), and a self-signed one.
#include "tests/network/support/TestCertificates.h"

#include "tests/network/support/ServerProcess.h"

#include <fstream>
#include <stdexcept>
#include <vector>

namespace networktest {

namespace {

constexpr char kOpenssl[] = "/usr/bin/openssl";

struct LeafCertificate {
    CertificateKind kind;
    const char* host;
    const char* startDate;  // empty: now
    const char* endDate;    // empty: 30 days on
};
constexpr LeafCertificate kLeaves[] = {
    {CertificateKind::Valid, "localhost", "", ""},
    {CertificateKind::WrongHost, "wrong.example", "", ""},
    {CertificateKind::Expired, "localhost", "20200101000000Z", "20200201000000Z"},
};

void Run(const std::vector<std::string>& arguments)
{
    std::string output;
    if (!RunProgram(arguments, &output))
        throw std::runtime_error("openssl failed: " + arguments[1]);
}

std::string SubjectAltName(const std::string& host)
{
    return "subjectAltName=DNS:" + host + (host == "localhost" ? ",IP:127.0.0.1,IP:::1" : "");
}

void WriteCaConfig(const std::string& folder)
{
    std::ofstream(folder + "/index.txt");
    std::ofstream(folder + "/serial") << "1000\n";
    std::ofstream(folder + "/ca.cnf") << "[ca]\ndefault_ca = test_ca\n"
                                         "[test_ca]\n"
                                         "database = "
                                      << folder
                                      << "/index.txt\n"
                                         "new_certs_dir = "
                                      << folder
                                      << "\n"
                                         "serial = "
                                      << folder
                                      << "/serial\n"
                                         "default_md = sha256\n"
                                         "default_days = 30\n"
                                         "policy = any\n"
                                         "copy_extensions = copy\n"
                                         "unique_subject = no\n"
                                         "[any]\ncommonName = supplied\n";
}

std::vector<std::string> NewKeyArguments()
{
    return {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
}

}  // namespace

const char* CertificateStem(CertificateKind kind)
{
    switch (kind) {
    case CertificateKind::Valid:
        return "valid";
    case CertificateKind::WrongHost:
        return "wronghost";
    case CertificateKind::Expired:
        return "expired";
    case CertificateKind::SelfSigned:
        return "selfsigned";
    }
    return "";
}

TestCertificates::TestCertificates(const std::string& folder) : folder_(folder)
{
    std::vector<std::string> ca = {
        kOpenssl,           "req",  "-x509", "-days", "30", "-subj", "/CN=Brivel Test CA", "-keyout",
        folder + "/ca.key", "-out", CaFile()};
    std::vector<std::string> key = NewKeyArguments();
    ca.insert(ca.begin() + 3, key.begin(), key.end());
    Run(ca);
    WriteCaConfig(folder);
    for (const LeafCertificate& leaf : kLeaves) {
        std::string request = folder + "/" + CertificateStem(leaf.kind) + ".csr";
        std::vector<std::string> req = {kOpenssl,
                                        "req",
                                        "-new",
                                        "-subj",
                                        std::string("/CN=") + leaf.host,
                                        "-addext",
                                        SubjectAltName(leaf.host),
                                        "-keyout",
                                        KeyFile(leaf.kind),
                                        "-out",
                                        request};
        req.insert(req.begin() + 3, key.begin(), key.end());
        Run(req);
        std::vector<std::string> sign = {kOpenssl,   "ca",
                                         "-batch",   "-notext",
                                         "-config",  folder + "/ca.cnf",
                                         "-cert",    CaFile(),
                                         "-keyfile", folder + "/ca.key",
                                         "-in",      request,
                                         "-out",     CertificateFile(leaf.kind)};
        if (leaf.startDate[0]) {
            sign.insert(sign.end(), {"-startdate", leaf.startDate, "-enddate", leaf.endDate});
        }
        Run(sign);
    }
    std::vector<std::string> self = {kOpenssl,
                                     "req",
                                     "-x509",
                                     "-days",
                                     "30",
                                     "-subj",
                                     "/CN=localhost",
                                     "-addext",
                                     SubjectAltName("localhost"),
                                     "-keyout",
                                     KeyFile(CertificateKind::SelfSigned),
                                     "-out",
                                     CertificateFile(CertificateKind::SelfSigned)};
    self.insert(self.begin() + 3, key.begin(), key.end());
    Run(self);
}

std::string TestCertificates::CertificateFile(CertificateKind kind) const
{
    return folder_ + "/" + CertificateStem(kind) + ".pem";
}

std::string TestCertificates::KeyFile(CertificateKind kind) const
{
    return folder_ + "/" + CertificateStem(kind) + ".key";
}

}  // namespace networktest
