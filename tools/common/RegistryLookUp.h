// The senders' look-up of a receiving process's queue in the registry.

#pragma once

#include <cstdint>
#include <string>

// How a look-up ended: a damaged registry is told apart from a process that is not in it.
enum class RegistryLookUpResult { Found, NotRegistered, Unreadable };

// Finds the queue id of the process's first registry entry ("GIPCTest" when testRegistry is set).
// Throws the registry's errors when it cannot be opened.
RegistryLookUpResult LookUpQueueId(int32_t pid, bool testRegistry, int32_t& queueId);

// The line a sender prints when the look-up found no queue.
std::string DescribeLookUpFailure(RegistryLookUpResult result, int32_t pid);
