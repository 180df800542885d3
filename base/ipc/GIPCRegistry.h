// Declares the machine-wide registry of receiving processes and its entries; the registry lives
// in shared memory.

#pragma once

#include <cstdint>

#include "GIPCSharedSegment.h"
#include "base/core/GNonCopyable.h"
#include "base/core/GTable.h"

// One receiving process in the registry: its process id and the queue id that names its queue.
struct GIPCRegistryEntry {
    int32_t processId;
    int32_t queueId;
};
bool operator==(const GIPCRegistryEntry& a, const GIPCRegistryEntry& b);

// The machine-wide list of receiving processes: the shared segment "GIPC" ("GIPCTest" in test
// mode) of 8204 data bytes holding {version 1, id seed, end} and up to 1024 entries.
class GIPCRegistry : private GNonCopyable {
public:
    static constexpr int32_t kDataSize = 8204;
    static constexpr int32_t kMaxEntries = 1024;

    // Opens the registry or creates it empty; throws the segment's errors and kErrIPCUnknownVersion.
    explicit GIPCRegistry(bool testMode);
    ~GIPCRegistry();  // unregisters every entry this handle registered, the last first

    // Adds an entry for pid under a new, non-zero queue id; 0 when nothing could be registered.
    int32_t Register(int32_t pid);
    void Unregister(int32_t pid, int32_t queueId);  // errors are swallowed

    // The entries now in the registry, for a sender looking for its target; false (and no
    // entries) when the registry is damaged.
    bool ReadEntries(GTable<GIPCRegistryEntry>& out);

private:
    int32_t DrawQueueId();
    int32_t ReadEnd();
    GIPCRegistryEntry ReadEntryAt(int32_t offset);
    void WriteEntryAt(int32_t offset, const GIPCRegistryEntry& entry);

    bool created_ = false;
    int32_t testMode_;
    GIPCSharedSegment segment_;
    GTable<GIPCRegistryEntry> entries_;
};
