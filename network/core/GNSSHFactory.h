#pragma once

#include "base/core/GBuffer.h"
#include "base/core/GTable.h"

class GNFtpConnectionImp;

// The factory of the kit's SSH components. Each creation returns a new object that the caller owns.
class GNSSHFactory {
public:
    virtual ~GNSSHFactory() = default;
    virtual GNFtpConnectionImp* CreateSFtpConnection() = 0;
    // The host-key fingerprints ("SHA256:...") that connections made from now on accept.
    virtual void SetTrustedHostKeys(const GTable<GBuffer>& fingerprints) = 0;
};
