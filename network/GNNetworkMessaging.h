#pragma once

#include <cstdint>

class GPathName;

// Network messaging between programs by UDP broadcast on one agreed port. Port 0 starts messaging
// without a broadcaster, which is all this build offers: the broadcaster and the UDP message
// exchange are not built yet, so a start with another port fails (returns false) and starts nothing.
bool GNStartNetworkMessaging(uint16_t port);
void GNStopNetworkMessaging();
bool GNIsNetworkMessagingStarted();

// Load and unload hooks of the network components, called by the factories. The components are
// linked into the program, so there is nothing to load.
void GNLoadKit(const GPathName& kitPath);
void GNUnloadKit();
