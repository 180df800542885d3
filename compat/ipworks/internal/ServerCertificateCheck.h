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

// Whether a trusted-authorities file setting can be taken: none (empty), or a file that opens for
// reading.
bool CanUseTrustedCAFile(const std::string& path);

// Marks the chain in `store` as accepted although it did not verify.
void AcceptServerCertificate(X509_STORE_CTX* store);

// Offers a checked certificate to a component's sink as its certificate event record (the records
// of every kind hold the same fields in the same order). `fire` raises the event and tells whether
// the sink accepted it; an accepted chain that did not verify is then marked accepted. Returns what
// the handshake's verify callback returns: 1 to go on, 0 to refuse.
template <class Event, class Fire>
int OfferServerCertificate(X509_STORE_CTX* store, const ServerCertificate& certificate, Fire fire)
{
    Event event{reinterpret_cast<const unsigned char*>(certificate.der.data()),
                certificate.subject.c_str(),
                certificate.issuer.c_str(),
                certificate.status.c_str(),
                certificate.verified ? 1 : 0,
                static_cast<int>(certificate.der.size())};
    if (!fire(event))
        return 0;
    if (!certificate.verified)
        AcceptServerCertificate(store);
    return 1;
}

}  // namespace ipworks
