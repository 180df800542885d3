// Implements this platform's process information: the process table read afresh on each question,
// with process names taken from the executables' paths.

#include "PMacXProcessInfo.h"

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "GMainThread.h"
#include "base/text/GString.h"
#include "base/text/GUTF8Encoding.h"
#include "compat/macos/GestaltCompat.h"
#include "compat/posix/PosixIO.h"
#include "compat/macos/ProcessCompat.h"

namespace {

using ProcessList = std::vector<ProcessCompatEntry>;

// Names on this platform are UTF-8 bytes; the text keeps them as they are.
GString NameText(const char* bytes, size_t length)
{
    return GString(bytes, int32_t(length), GUTF8Encoding::GetInstance(), true);
}

GString ProcessName(const ProcessCompatEntry& entry)
{
    std::string path;
    if (ProcessCompatGetExecutablePath(entry.pid, path)) {
        const std::string name = PosixIO::BaseNameOf(path);
        if (!name.empty())
            return NameText(name.data(), name.size());
    }
    return NameText(entry.command, std::strlen(entry.command));
}

}  // namespace

int64_t PMacXProcessInfo::GetPhysicalMemory() const
{
    int32_t megabytes = 0;
    if (GCallOnMainThread(Gestalt, gestaltPhysicalRAMSizeInMegabytes, &megabytes) != noErr)
        return 0;
    return int64_t(megabytes) << 20;
}

void PMacXProcessInfo::FindProcessesByName(const GString& name, GTable<int>& pids, bool ownUserOnly) const
{
    pids.Clear();
    const GBuffer wanted = name.ToBuffer(GUTF8Encoding::GetInstance());
    ProcessList list;
    if (!ProcessCompatListProcesses(ownUserOnly, list))
        return;
    for (const ProcessCompatEntry& entry : list) {
        if (entry.pid > 0 && std::strncmp(entry.command, wanted.GetCString(), kProcessCommandLength) == 0)
            pids.Append(entry.pid);
    }
}

void PMacXProcessInfo::GetProcessNames(GTable<GString>& names, bool ownUserOnly) const
{
    names.Clear();
    ProcessList list;
    if (!ProcessCompatListProcesses(ownUserOnly, list))
        return;
    for (const ProcessCompatEntry& entry : list) {
        if (entry.pid > 0)
            names.Append(ProcessName(entry));
    }
}

int32_t PMacXProcessInfo::GetCurrentProcessId() const
{
    return int32_t(getpid());
}

bool PMacXProcessInfo::IsProcessRunning(int pid) const
{
    return pid > 0 && ProcessCompatProcessExists(pid);
}

GTable<int> PMacXProcessInfo::GetChildProcesses(int parentPid) const
{
    GTable<int> children;
    ProcessList list;
    if (!ProcessCompatListProcesses(true, list))
        return children;
    for (const ProcessCompatEntry& entry : list) {
        if (entry.pid > 0 && entry.parentPid == parentPid)
            children.Append(entry.pid);
    }
    return children;
}
