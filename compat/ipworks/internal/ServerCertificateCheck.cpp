// Implements the certificate and host-name check of a TLS handshake over OpenSSL, and the
// description of the server certificate the certificate event reports.
#include "compat/ipworks/internal/ServerCertificateCheck.h"

#include <openssl/bio.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <cstdio>
#include <memory>

namespace ipworks {

namespace {

std::string NameText(const X509_NAME* name)
{
    if (!name)
        return std::string();
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253) < 0)
        return std::string();
    char* data = nullptr;
    long length = BIO_get_mem_data(bio.get(), &data);
    return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
}

std::string DerOf(X509* certificate)
{
    int length = i2d_X509(certificate, nullptr);
    if (length <= 0)
        return std::string();
    std::string der(static_cast<size_t>(length), '\0');
    auto* out = reinterpret_cast<unsigned char*>(&der[0]);
    i2d_X509(certificate, &out);
    return der;
}

bool IsIPAddress(const std::string& host)
{
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// Asks the chain check to match the host as well, so one verdict covers both.
void ExpectHost(X509_STORE_CTX* store, std::string host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(store);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (IsIPAddress(host))
        X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    else
        X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
}

}  // namespace

ServerCertificate CheckServerCertificate(X509_STORE_CTX* store, const std::string& host)
{
    ServerCertificate result;
    ExpectHost(store, host);
    result.verified = X509_verify_cert(store) == 1;
    int error = X509_STORE_CTX_get_error(store);
    if (result.verified)
        result.status = "OK";
    else
        result.status = error == X509_V_OK ? "Certificate verification failed" : X509_verify_cert_error_string(error);
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    if (leaf) {
        result.der = DerOf(leaf);
        result.subject = NameText(X509_get_subject_name(leaf));
        result.issuer = NameText(X509_get_issuer_name(leaf));
    }
    return result;
}

void AcceptServerCertificate(X509_STORE_CTX* store)
{
    X509_STORE_CTX_set_error(store, X509_V_OK);
}

bool CanUseTrustedCAFile(const std::string& path)
{
    if (path.empty())
        return true;
    std::FILE* file = std::fopen(path.c_str(), "re");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

}  // namespace ipworks
