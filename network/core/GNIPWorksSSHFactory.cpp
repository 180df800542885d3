// Implements the SSH factory over the network components.
#include "network/core/GNIPWorksSSHFactory.h"

#include "network/transfer/GNIPWorksSFtpConnectionImp.h"

void GNLoadSSHKit(const GPathName&)
{
}

void GNUnloadSSHKit()
{
}

GNIPWorksSSHFactory::GNIPWorksSSHFactory(const GPathName& kitPath) : kitPath_(kitPath)
{
}

GNIPWorksSSHFactory::~GNIPWorksSSHFactory()
{
    if (kitLoaded_)
        GNUnloadSSHKit();
}

GNFtpConnectionImp* GNIPWorksSSHFactory::CreateSFtpConnection()
{
    if (!kitLoaded_) {
        GNLoadSSHKit(kitPath_);
        kitLoaded_ = true;
    }
    auto* connection = new GNIPWorksSFtpConnectionImp();
    connection->SetTrustedHostKeys(trustedHostKeys_);
    return connection;
}
