// The receiving side of GIPCManager: registration of receivers, with the registry entry and the
// own queue that the first receiver brings and the last one takes away.

#include "GIPCManager.h"

#include "base/messages/GException.h"
#include "GIPCName.h"
#include "GIPCProcessId.h"
#include "GIPCRegistry.h"
#include "base/platform/GProcessInfo.h"
#include "GSessionInfo.h"

namespace {

// Processes that ended without withdrawing their entries (killed ones, for example) leave entries
// behind. Those would point senders, and a later process that gets the same id, at dead queues,
// and would fill the registry over time, so they are removed. Their queue objects are removed by
// GIPCMessageQueue::RemoveQueuesOfDeadProcesses.
void WithdrawDeadProcesses(GIPCRegistry& registry)
{
    GTable<GIPCRegistryEntry> entries;
    if (!registry.ReadEntries(entries))
        return;
    const GProcessInfo* processes = GProcessInfo::GetInstance();
    for (const GIPCRegistryEntry& entry : entries) {
        if (processes->IsProcessRunning(entry.processId))
            continue;
        registry.Unregister(entry.processId, entry.queueId);
    }
}

// The registry entry is written before the queue exists; a sender that finds the entry in that
// moment cannot open the queue yet and drops its message.
void StartReceiving(GIPCManager& manager)
{
    const int32_t pid = GIPCOwnProcessId();
    const int32_t session = GSessionInfo::GetInstance()->GetSessionId();
    try {
        if (manager.GetRegistry() == nullptr)
            manager.AdoptRegistry(new GIPCRegistry(false));
        GIPCRegistry& registry = *manager.GetRegistry();
        WithdrawDeadProcesses(registry);
        // Opening the registry may already have dropped a killed lone receiver's entry, and with
        // it the only pointer to its queue: the queues are found by their names instead.
        GIPCMessageQueue::RemoveQueuesOfDeadProcesses();
        const int32_t queueId = registry.Register(pid);
        bool created = false;
        manager.AdoptOwnQueue(new GIPCMessageQueue(session, pid, queueId, created), queueId);
    } catch (...) {
        manager.CloseOwnQueue();  // withdraws the entry made, so no sender looks for this queue
        throw;
    }
}

}  // namespace

void GIPCManager::RegisterReceiver(int32_t messageId, GIPCReceiver* receiver)
{
    if (!HasReceivers())
        StartReceiving(*this);
    try {
        AddReceiver(messageId, receiver);
    } catch (...) {
        if (!HasReceivers())
            CloseOwnQueue();
        throw;
    }
}

void GIPCManager::UnregisterReceiver(int32_t messageId, GIPCReceiver* receiver)
{
    RemoveReceiver(messageId, receiver);
    if (!HasReceivers())
        CloseOwnQueue();
}
