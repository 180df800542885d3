// Implements the network kit's reference-counted start and stop and its factory accessor.
#include "network/core/GNNetwork.h"

#include <mutex>

#include "base/core/GLibrary.h"
#include "network/core/GNFactory.h"
#include "network/core/GNIPWorksFactory.h"
#include "network/core/GNIPWorksSSHFactory.h"
#include "network/core/GNMessageTables.h"
#include "network/messaging/GNNetworkMessaging.h"

GPathName GNKitPath;

namespace {

std::mutex startMutex;  // the kit may be started from more than one thread
int32_t startCount = 0;
bool libraryHeld = false;  // only a start that succeeded is balanced by GLibraryExit
bool messagingHeld = false;
GNFactory* networkFactory = nullptr;
GNSSHFactory* sshFactory = nullptr;

void StartKit(uint16_t port)
{
    libraryHeld = GLibraryInit();
    GNSetFactory(new GNIPWorksFactory(GNKitPath));
    GNSetSSHFactory(new GNIPWorksSSHFactory(GNKitPath));
    GNRegisterNetworkMessages();
    GNRegisterEmailMessages();
    messagingHeld = GNStartNetworkMessaging(port);
}

void StopKit()
{
    GNStopNetworkMessaging();
    messagingHeld = false;
    GNSetSSHFactory(nullptr);
    GNSetFactory(nullptr);
    if (libraryHeld)
        GLibraryExit();
    libraryHeld = false;
}

}  // namespace

bool GNNetworkInit(uint16_t port)
{
    std::lock_guard<std::mutex> hold(startMutex);
    if (startCount++ == 0)
        StartKit(port);
    return libraryHeld && messagingHeld;
}

void GNNetworkTerminate()
{
    std::lock_guard<std::mutex> hold(startMutex);
    if (startCount <= 0) {
        startCount = 0;
        return;
    }
    if (--startCount == 0)
        StopKit();
}

int32_t GNNetworkStartCount()
{
    std::lock_guard<std::mutex> hold(startMutex);
    return startCount;
}

GNFactory* GNGetFactory()
{
    return networkFactory;
}

void GNSetFactory(GNFactory* factory)
{
    if (factory == networkFactory)
        return;
    delete networkFactory;
    networkFactory = factory;
}

GNSSHFactory* GNGetSSHFactory()
{
    return sshFactory;
}

void GNSetSSHFactory(GNSSHFactory* factory)
{
    if (factory == sshFactory)
        return;
    delete sshFactory;
    sshFactory = factory;
}
