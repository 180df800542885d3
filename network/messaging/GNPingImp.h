#pragma once

#include <cstdint>

class GBuffer;

// A single ICMP echo of a host.
class GNPingImp {
public:
    virtual ~GNPingImp() = default;
    // Pings the host (dotted IPv4 text or a host name) with `packetSize` data bytes and waits at
    // most `timeoutSeconds` for the reply; true when it came. Every failure gives false.
    virtual bool Ping(const GBuffer& host, int32_t packetSize, int32_t timeoutSeconds) = 0;
};
