#pragma once

#include "GNIPWorksComponent.h"
#include "HTTP.h"
#include "PNMacHTTPConnectionTestImp.h"

// The connection test over its own HTTP component with the components' defaults.
class PNMacIPWorksHTTPConnectionTestImp : public GNIPWorksComponent<HTTP>, public PNMacHTTPConnectionTestImp {
public:
    int FireConnected(IPWorksHTTPConnectedEvent& event) override;
    int TestConnection(const GBuffer& url) override;
    bool IsConnected() override { return connected_; }
};
