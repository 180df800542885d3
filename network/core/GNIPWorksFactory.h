#pragma once

#include "network/core/GNFactory.h"
#include "base/files/GPathName.h"

// The network factory over the network components; loads the components on its first creation.
class GNIPWorksFactory : public GNFactory {
public:
    explicit GNIPWorksFactory(const GPathName& kitPath);
    ~GNIPWorksFactory() override;

    GNFtpConnectionImp* CreateFtpConnection() override;
    GNLdapConnectionImp* CreateLdapConnection() override;
    GNSendEmailImp* CreateSendEmail(int mode) override;
    GNHTTPImp* CreateHTTP(bool mime, bool acceptAnyCertificate) override;
    PNMacHTTPConnectionTestImp* CreateHTTPConnectionTest() override;
    GNUDPClientImp* CreateUDPClient(GNUDPClientListener* listener, int32_t localPort, const GBuffer& remoteHost,
                                    int32_t remotePort, GNUDPMessageHandler* handler) override;
    GNUDPServerImp* CreateUDPServer(GNUDPRequestHandler* handler) override;
    GNPingImp* CreatePing() override;
    PNMacMessageSendBroadCastImp* CreateMessageSendBroadCast(uint16_t port) override;

    bool IsKitLoaded() const { return kitLoaded_; }

private:
    void LoadKitOnce();

    GPathName kitPath_;
    bool kitLoaded_ = false;
};
