#pragma once

#include "network/core/GNIPWorksComponent.h"
#include "network/http/HTTP.h"
#include "network/http/PNMacHTTPConnectionTestImp.h"

// The connection test over its own HTTP component with the components' defaults.
class PNMacIPWorksHTTPConnectionTestImp : public GNIPWorksComponent<HTTP>, public PNMacHTTPConnectionTestImp {
public:
    int FireConnected(IPWorksHTTPConnectedEvent& event) override;
    int TestConnection(const GBuffer& url) override;
    bool IsConnected() override { return connected_; }
};
