#pragma once

#include <cstdint>

#include "base/core/GTable.h"

class GString;

// Questions about the machine's processes; one instance, installed by platform start-up.
class GProcessInfo {
public:
    virtual ~GProcessInfo() = default;

    virtual int64_t GetPhysicalMemory() const = 0;  // bytes; 0 when unknown
    virtual int32_t GetMaxValue() const;            // the largest int32
    // The ids of the processes whose command name equals `name` over its first 16 characters.
    virtual void FindProcessesByName(const GString& name, GTable<int>& pids, bool ownUserOnly) const = 0;
    // The executable file name of every process (its command name when that cannot be read).
    virtual void GetProcessNames(GTable<GString>& names, bool ownUserOnly) const = 0;
    virtual int32_t GetCurrentProcessId() const = 0;
    virtual bool IsProcessRunning(int pid) const = 0;                // false for 0 and negative ids
    virtual GTable<int> GetChildProcesses(int parentPid) const = 0;  // the own user's children

    static GProcessInfo* GetInstance();  // null outside platform start-up..stop
    // Deletes the installed object, then installs `info` (null empties the slot).
    static void SetInstance(GProcessInfo* info);
};
