#pragma once

#include <cstdint>

class GBuffer;
class GNFtpConnectionImp;
class GNHTTPImp;
class GNPingImp;
class GNUDPClientImp;
class GNUDPMessageHandler;
class GNUDPRequestHandler;
class GNUDPServerImp;
class GNLdapConnectionImp;
class GNSendEmailImp;
class PNMacHTTPConnectionTestImp;
class PNMacMessageSendBroadCastImp;
struct GNUDPClientListener;

// The network factory: every network object of the kit is made through it. Each creation returns a
// new object that the caller owns and deletes through its interface.
// The creation operations of FTP, LDAP and e-mail join this interface
// together with those components.
class GNFactory {
public:
    virtual ~GNFactory() = default;
    virtual GNFtpConnectionImp* CreateFtpConnection() = 0;
    virtual GNLdapConnectionImp* CreateLdapConnection() = 0;
    // mode 1: the mail server speaks TLS from the start; otherwise StartTLS.
    virtual GNSendEmailImp* CreateSendEmail(int mode) = 0;
    // mime false: plain request bodies; true: multipart form posts. acceptAnyCertificate lets the
    // trusted-certificates setting accept a certificate the verification rejected.
    virtual GNHTTPImp* CreateHTTP(bool mime, bool acceptAnyCertificate) = 0;
    virtual PNMacHTTPConnectionTestImp* CreateHTTPConnectionTest() = 0;
    // A UDP client of the remote host and port; listener and handler are not owned.
    virtual GNUDPClientImp* CreateUDPClient(GNUDPClientListener* listener, int32_t localPort, const GBuffer& remoteHost,
                                            int32_t remotePort, GNUDPMessageHandler* handler) = 0;
    virtual GNUDPServerImp* CreateUDPServer(GNUDPRequestHandler* handler) = 0;
    virtual GNPingImp* CreatePing() = 0;
    // The message broadcaster of the port, inactive.
    virtual PNMacMessageSendBroadCastImp* CreateMessageSendBroadCast(uint16_t port) = 0;
};
