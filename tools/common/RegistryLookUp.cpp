// Implements the senders' registry look-up and the text for a look-up that found no queue.

#include "RegistryLookUp.h"

#include "base/ipc/GIPCRegistry.h"

RegistryLookUpResult LookUpQueueId(int32_t pid, bool testRegistry, int32_t& queueId)
{
    queueId = 0;
    GIPCRegistry registry(testRegistry);
    GTable<GIPCRegistryEntry> entries;
    if (!registry.ReadEntries(entries))
        return RegistryLookUpResult::Unreadable;
    for (const GIPCRegistryEntry& entry : entries) {
        if (entry.processId == pid) {
            queueId = entry.queueId;
            return RegistryLookUpResult::Found;
        }
    }
    return RegistryLookUpResult::NotRegistered;
}

std::string DescribeLookUpFailure(RegistryLookUpResult result, int32_t pid)
{
    if (result == RegistryLookUpResult::Unreadable)
        return "the registry is damaged and cannot be read, so process " + std::to_string(pid) + " cannot be found";
    return "process " + std::to_string(pid) + " is not in the registry";
}
