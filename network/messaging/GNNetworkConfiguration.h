#pragma once

#include "network/messaging/GNNetworkConfigurationImp.h"

class GPathName;
class GString;

// The kit's view of the machine's own IPv4 addresses; cheap to make, ask and drop.
class GNNetworkConfiguration : private GNonCopyable {
public:
    GNNetworkConfiguration();
    virtual ~GNNetworkConfiguration();

    bool GetPrimaryIPv4Address(GNIPv4Address& address);
    bool IsLocalIPv4Address(GNIPv4Address address);
    GNNetworkConfigurationImp& GetImp() { return *imp_; }

private:
    GNNetworkConfigurationImp* imp_;
};

// Reads dotted IPv4 text ("a.b.c.d", each 0 to 255 in at most three digits) into an address.
// False for any other text.
bool GNParseIPv4Address(const char* text, GNIPv4Address& address);

// Sets `text` to the path's native form, replacing what it held.
void GNGetNativePath(const GPathName& path, GString& text);
