#pragma once

#include <cstdint>

#include "base/files/GPathName.h"

class GNFactory;
class GNSSHFactory;

// Reference-counted start and stop of the network kit. The first start starts the base library,
// installs the network factory, registers the kit's message tables and starts network messaging
// with the port (0: no broadcaster); later starts only count. Returns whether the base library
// runs and messaging started.
bool GNNetworkInit(uint16_t port);
// Balances one start; the last stops messaging, drops the factory and stops the base library.
// An unbalanced stop does nothing.
void GNNetworkTerminate();
int32_t GNNetworkStartCount();

// The process-wide network factory: null outside a start. The kit owns it; setting deletes the
// one held so far, null clears.
GNFactory* GNGetFactory();
void GNSetFactory(GNFactory* factory);
// The process-wide SSH factory, held the same way.
GNSSHFactory* GNGetSSHFactory();
void GNSetSSHFactory(GNSSHFactory* factory);

// Where the network components are loaded from; empty unless a program sets it before the start.
extern GPathName GNKitPath;
