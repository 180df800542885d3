#pragma once

#include "network/messaging/GNNetworkConfigurationImp.h"

// The machine's IPv4 addresses from the interface list (getifaddrs).
class PNMachoNetworkConfigBSDImp : public GNNetworkConfigurationImp {
public:
    bool GetPrimaryIPv4Address(GNIPv4Address& address) override;
    bool GetIPv4Addresses(GTable<GNIPv4Address>& addresses) override;
    bool IsLocalIPv4Address(GNIPv4Address address) override;
};
