#pragma once

#include "network/messaging/GNPingImp.h"

// The ping over the ping component: each call makes its own component object and drops it.
class GNIPWorksPingImp : public GNPingImp {
public:
    bool Ping(const GBuffer& host, int32_t packetSize, int32_t timeoutSeconds) override;
};
