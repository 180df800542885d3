#pragma once

#include "GNFactory.h"
#include "GPathName.h"

// The network factory over the network components; loads the components on its first creation.
class GNIPWorksFactory : public GNFactory {
public:
    explicit GNIPWorksFactory(const GPathName& kitPath);
    ~GNIPWorksFactory() override;

    GNLdapConnectionImp* CreateLdapConnection() override;
    GNSendEmailImp* CreateSendEmail(int mode) override;
    GNHTTPImp* CreateHTTP(bool mime, bool acceptAnyCertificate) override;
    PNMacHTTPConnectionTestImp* CreateHTTPConnectionTest() override;

    bool IsKitLoaded() const { return kitLoaded_; }

private:
    void LoadKitOnce();

    GPathName kitPath_;
    bool kitLoaded_ = false;
};
