// Implements the process library's listing and path calls over /proc.
#include "LibprocCompat.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ProcessCompat.h"

namespace {

// Room for processes that start between the size query and the listing.
constexpr int kSpareIds = 64;

}  // namespace

int proc_listpids(uint32_t type, uint32_t typeinfo, void* buffer, int buffersize)
{
    if (type != PROC_ALL_PIDS || buffersize < 0) {
        errno = EINVAL;
        return -1;
    }
    std::vector<ProcessCompatEntry> entries;
    if (!ProcessCompatListProcesses(false, entries))
        return -1;
    if (buffer == nullptr)
        return int((entries.size() + kSpareIds) * sizeof(int32_t));
    const size_t count = std::min(entries.size(), size_t(buffersize) / sizeof(int32_t));
    for (size_t i = 0; i < count; ++i)
        std::memcpy(static_cast<char*>(buffer) + i * sizeof(int32_t), &entries[i].pid, sizeof(int32_t));
    return int(count * sizeof(int32_t));
}

int proc_pidpath(int pid, void* buffer, uint32_t buffersize)
{
    std::string path;
    if (buffer == nullptr || !ProcessCompatGetExecutablePath(pid, path)) {
        errno = ESRCH;
        return 0;
    }
    if (path.size() + 1 > buffersize) {
        errno = ENAMETOOLONG;
        return 0;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return int(path.size());
}
