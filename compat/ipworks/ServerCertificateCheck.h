// Verification of a server's certificate chain and host name during a TLS handshake.
#pragma once

#include <openssl/ssl.h>

#include <string>

namespace ipworks {

struct ServerCertificate {
    bool verified = false;
    std::string status;  // "OK" when verified, else why not
    std::string der;     // the server certificate's DER bytes
    std::string subject;
    std::string issuer;
};

// Verifies the chain held by `store` against its trusted certificates and `host` (a name or an
// IP address, brackets allowed), and describes the server certificate.
ServerCertificate CheckServerCertificate(X509_STORE_CTX* store, const std::string& host);

// Marks the chain in `store` as accepted although it did not verify.
void AcceptServerCertificate(X509_STORE_CTX* store);

}  // namespace ipworks
