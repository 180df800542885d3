#pragma once

#include "GProcessInfo.h"

// The process information of this platform, read afresh from the kernel's process table.
class PMacXProcessInfo : public GProcessInfo {
public:
    int64_t GetPhysicalMemory() const override;
    void FindProcessesByName(const GString& name, GTable<int>& pids, bool ownUserOnly) const override;
    void GetProcessNames(GTable<GString>& names, bool ownUserOnly) const override;
    int32_t GetCurrentProcessId() const override;
    bool IsProcessRunning(int pid) const override;
    GTable<int> GetChildProcesses(int parentPid) const override;
};
