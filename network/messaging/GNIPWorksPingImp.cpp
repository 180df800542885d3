// Implements the ping with a component object of its own for every call.
#include "network/messaging/GNIPWorksPingImp.h"

#include "base/core/GBuffer.h"
#include "network/core/GNIPWorksComponent.h"
#include "network/messaging/Ping.h"

bool GNIPWorksPingImp::Ping(const GBuffer& host, int32_t packetSize, int32_t timeoutSeconds)
{
    GNIPWorksComponent<::Ping> kit;
    const char* hostText = host.GetCString();
    if (kit.SetText(IPWORKS_PING_PROP_REMOTE_HOST, hostText) != 0)
        return false;
    kit.SetInt(IPWORKS_PING_PROP_TIMEOUT, timeoutSeconds);
    kit.SetInt(IPWORKS_PING_PROP_PACKET_SIZE, packetSize);
    return kit.Do(IPWORKS_PING_METHOD_PING, hostText) == 0;
}
