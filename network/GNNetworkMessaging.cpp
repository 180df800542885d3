// Implements the start and stop of network messaging as far as port 0 goes, and the component
// load hooks. The broadcaster for other ports joins here together with the UDP message exchange.
#include "GNNetworkMessaging.h"

namespace {

bool messagingStarted = false;

// The seam for the broadcaster: nothing can broadcast yet, so only port 0 is served.
bool CanServePort(uint16_t port)
{
    return port == 0;
}

}  // namespace

bool GNStartNetworkMessaging(uint16_t port)
{
    if (messagingStarted)
        return true;
    if (!CanServePort(port))
        return false;
    messagingStarted = true;
    return true;
}

void GNStopNetworkMessaging()
{
    messagingStarted = false;
}

bool GNIsNetworkMessagingStarted()
{
    return messagingStarted;
}

void GNLoadKit(const GPathName&) {}

void GNUnloadKit() {}
