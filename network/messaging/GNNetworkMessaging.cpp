// Implements the start and stop of network messaging, which holds the broadcaster of a port other
// than 0, and the component load hooks.
#include "network/messaging/GNNetworkMessaging.h"

#include "network/core/GNException.h"
#include "network/core/GNFactory.h"
#include "network/core/GNNetwork.h"
#include "network/messaging/PNMacMessageSendBroadCastImp.h"

namespace {

bool messagingStarted = false;
uint16_t messagingPort = 0;
PNMacMessageSendBroadCastImp* broadcaster = nullptr;

// Makes and activates the broadcaster; false when either fails.
bool StartBroadcaster(uint16_t port)
{
    GNFactory* factory = GNGetFactory();
    if (!factory)
        return false;
    try {
        broadcaster = factory->CreateMessageSendBroadCast(port);
    } catch (const GNException&) {
        return false;
    }
    return broadcaster->SetActive(true) == 0;
}

}  // namespace

bool GNStartNetworkMessaging(uint16_t port)
{
    if (messagingStarted)
        return true;
    messagingPort = port;
    messagingStarted = true;
    return port == 0 || StartBroadcaster(port);
}

void GNStopNetworkMessaging()
{
    if (!messagingStarted)
        return;
    delete broadcaster;
    broadcaster = nullptr;
    messagingPort = 0;
    messagingStarted = false;
}

bool GNIsNetworkMessagingStarted()
{
    return messagingStarted;
}

PNMacMessageSendBroadCastImp* GNGetMessageBroadcaster()
{
    return broadcaster;
}

void GNLoadKit(const GPathName&)
{
}

void GNUnloadKit()
{
}
