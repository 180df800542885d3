#pragma once

#include <cstdint>

class GPathName;
class PNMacMessageSendBroadCastImp;

// Network messaging between programs by UDP broadcast on one agreed port. Port 0 starts messaging
// without a broadcaster; another port makes one through the network factory and activates it.
// Returns false when a broadcaster was asked for but could not be made or activated (messaging
// then counts as started, with the inactive broadcaster kept, so that the stop balances it).
// A start while started does nothing and returns true.
bool GNStartNetworkMessaging(uint16_t port);
// Deletes the broadcaster, when there is one, and clears the state.
void GNStopNetworkMessaging();
bool GNIsNetworkMessagingStarted();
// The broadcaster of the started messaging; null with port 0 or outside a start.
PNMacMessageSendBroadCastImp* GNGetMessageBroadcaster();

// Load and unload hooks of the network components, called by the factories. The components are
// linked into the program, so there is nothing to load.
void GNLoadKit(const GPathName& kitPath);
void GNUnloadKit();
