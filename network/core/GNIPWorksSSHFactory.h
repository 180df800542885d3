#pragma once

#include "network/core/GNSSHFactory.h"
#include "base/files/GPathName.h"

// The SSH factory over the network components; loads the SSH components on its first creation.
class GNIPWorksSSHFactory : public GNSSHFactory {
public:
    explicit GNIPWorksSSHFactory(const GPathName& kitPath);
    ~GNIPWorksSSHFactory() override;

    GNFtpConnectionImp* CreateSFtpConnection() override;
    void SetTrustedHostKeys(const GTable<GBuffer>& fingerprints) override { trustedHostKeys_ = fingerprints; }

    bool IsKitLoaded() const { return kitLoaded_; }

private:
    GPathName kitPath_;
    bool kitLoaded_ = false;
    GTable<GBuffer> trustedHostKeys_;
};

// Loading and unloading the SSH components: nothing to do, the components are linked.
void GNLoadSSHKit(const GPathName& kitPath);
void GNUnloadSSHKit();
