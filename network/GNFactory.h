#pragma once

class GNHTTPImp;
class GNLdapConnectionImp;
class GNSendEmailImp;
class PNMacHTTPConnectionTestImp;

// The network factory: every network object of the kit is made through it. Each creation returns a
// new object that the caller owns and deletes through its interface.
// The creation operations of FTP, LDAP, e-mail, UDP, ping and the broadcaster join this interface
// together with those components.
class GNFactory {
public:
    virtual ~GNFactory() = default;
    virtual GNLdapConnectionImp* CreateLdapConnection() = 0;
    // mode 1: the mail server speaks TLS from the start; otherwise StartTLS.
    virtual GNSendEmailImp* CreateSendEmail(int mode) = 0;
    // mime false: plain request bodies; true: multipart form posts. acceptAnyCertificate lets the
    // trusted-certificates setting accept a certificate the verification rejected.
    virtual GNHTTPImp* CreateHTTP(bool mime, bool acceptAnyCertificate) = 0;
    virtual PNMacHTTPConnectionTestImp* CreateHTTPConnectionTest() = 0;
};
