// Implements the private slapd instance: configuration, database loaded with slapadd, start on
// two loopback ports held for it until it listens there; and the start of the oversized-answer
// script.
#include "tests/network/support/SlapdServer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace networktest {

namespace {

constexpr const char* kSlapd = "/usr/sbin/slapd";
constexpr const char* kSlapadd = "/usr/sbin/slapadd";

void Write(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

}  // namespace

SlapdServer::SlapdServer(const std::string& extraLdif, bool allowUnauthenticatedBinds) : folder_("slapd")
{
    running_ = Start(extraLdif, allowUnauthenticatedBinds);
}

bool SlapdServer::Start(const std::string& extraLdif, bool allowUnauthenticatedBinds)
{
    if (access(kSlapd, X_OK) != 0 || access(kSlapadd, X_OK) != 0) {
        why_ = "slapd is not installed";
        return false;
    }
    try {
        certificates_ = std::make_unique<TestCertificates>(folder_.Path());
    } catch (const std::exception& e) {
        why_ = e.what();
        return false;
    }
    std::string database = folder_.File("db");
    mkdir(database.c_str(), 0700);
    Write(folder_.File("rootdse.ldif"), std::string("dn:\ndefaultNamingContext: ") + kBaseDN + "\n");
    std::string config = "include /etc/ldap/schema/core.schema\n"
                         "include /etc/ldap/schema/cosine.schema\n"
                         "include /etc/ldap/schema/inetorgperson.schema\n"
                         "include " NETWORK_TEST_SUPPORT_DIR "/directory_test.schema\n" +
                         std::string(allowUnauthenticatedBinds ? "allow bind_anon_dn\n" : "") + "pidfile " +
                         folder_.File("slapd.pid") +
                         "\n"
                         "argsfile " +
                         folder_.File("slapd.args") +
                         "\n"
                         "modulepath /usr/lib/ldap\n"
                         "moduleload back_mdb\n"
                         "rootDSE " +
                         folder_.File("rootdse.ldif") +
                         "\n"
                         "TLSCACertificateFile " +
                         certificates_->CaFile() +
                         "\n"
                         "TLSCertificateFile " +
                         certificates_->CertificateFile(CertificateKind::Valid) +
                         "\n"
                         "TLSCertificateKeyFile " +
                         certificates_->KeyFile(CertificateKind::Valid) +
                         "\n"
                         "database mdb\n"
                         "maxsize 268435456\n"
                         "suffix \"" +
                         kBaseDN +
                         "\"\n"
                         "rootdn \"cn=admin," +
                         kBaseDN +
                         "\"\n"
                         "directory " +
                         database +
                         "\n"
                         "access to attrs=userPassword by anonymous auth by * none\n"
                         "access to * by * read\n";
    Write(folder_.File("slapd.conf"), config);
    std::string output;
    for (const std::string& ldif : {std::string(NETWORK_TEST_SUPPORT_DIR "/directory_test.ldif"), extraLdif}) {
        if (!ldif.empty() && !RunProgram({kSlapadd, "-q", "-f", folder_.File("slapd.conf"), "-l", ldif}, &output)) {
            why_ = "slapadd failed: " + output;
            return false;
        }
    }
    const auto launch = [&](const std::vector<int>& ports) -> std::vector<std::string> {
        const std::string urls =
            "ldap://127.0.0.1:" + std::to_string(ports[0]) + "/ ldaps://127.0.0.1:" + std::to_string(ports[1]) + "/";
        return {kSlapd, "-d", "0", "-f", folder_.File("slapd.conf"), "-h", urls};
    };
    std::vector<int> ports;
    if (!StartOnReservedPorts(process_, 2, launch, ports)) {
        why_ = "slapd did not start listening";
        return false;
    }
    port_ = ports[0];
    tlsPort_ = ports[1];
    return true;
}

OversizedLdapServer::OversizedLdapServer()
{
    std::string line;
    if (process_.Start({"/usr/bin/python3", NETWORK_TEST_SUPPORT_DIR "/oversized_ldap_server.py"}, &line))
        port_ = std::atoi(line.c_str());
}

}  // namespace networktest
