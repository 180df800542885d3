// Implements the process table from Linux /proc: each process's id, parent, user and command name
// (taken from its executable's name, since the kernel keeps only 15 bytes), and the process limits.

#include "ProcessCompat.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "compat/posix/PosixIO.h"

namespace {

const char kProcRoot[] = "/proc/";
// What the kernel appends to the link of an executable that was deleted while it runs.
const char kDeletedSuffix[] = " (deleted)";

std::string ProcPath(int32_t pid, const char* item)
{
    return kProcRoot + std::to_string(pid) + "/" + item;
}

// A decimal process id, or -1 for any other directory name.
int32_t PidOfName(const char* name)
{
    if (*name < '1' || *name > '9')
        return -1;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(name, &end, 10);
    if (errno != 0 || *end != '\0' || value > INT32_MAX)
        return -1;
    return int32_t(value);
}

bool ReadSmallFile(const std::string& path, std::string& contents)
{
    return PosixIO::ReadWholeFile(path, contents) == 0;
}

// From /proc/PID/stat: "pid (comm) state ppid ...". The command name may hold ") ", so the
// fields after it start at the last ')'.
bool ReadStat(int32_t pid, std::string& command, int32_t& parentPid)
{
    std::string stat;
    if (!ReadSmallFile(ProcPath(pid, "stat"), stat))
        return false;
    const size_t open = stat.find('(');
    const size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    command = stat.substr(open + 1, close - open - 1);
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2)
        return false;
    parentPid = ppid;
    return true;
}

// The effective user of a process, from the "Uid:" line (real, effective, saved, file system).
bool ReadEffectiveUser(int32_t pid, uid_t& user)
{
    std::ifstream in(ProcPath(pid, "status"));
    std::string line;
    while (std::getline(in, line)) {
        unsigned real = 0, effective = 0;
        if (std::sscanf(line.c_str(), "Uid: %u %u", &real, &effective) == 2) {
            user = uid_t(effective);
            return true;
        }
    }
    return false;
}

void SetCommand(ProcessCompatEntry& entry, const std::string& name)
{
    std::memset(entry.command, 0, sizeof entry.command);
    std::memcpy(entry.command, name.data(), std::min(name.size(), size_t(kProcessCommandLength)));
}

// Linux keeps only 15 bytes of the command name, so the executable's name is preferred.
std::string CommandOf(int32_t pid, const std::string& kernelCommand)
{
    std::string path;
    if (ProcessCompatGetExecutablePath(pid, path)) {
        std::string name = PosixIO::BaseNameOf(path);
        if (!name.empty())
            return name;
    }
    return kernelCommand;
}

bool ReadEntry(int32_t pid, bool ownUserOnly, ProcessCompatEntry& entry)
{
    if (ownUserOnly) {
        uid_t user = 0;
        if (!ReadEffectiveUser(pid, user) || user != getuid())
            return false;
    }
    std::string kernelCommand;
    int32_t parentPid = 0;
    if (!ReadStat(pid, kernelCommand, parentPid))
        return false;  // gone meanwhile
    entry.pid = pid;
    entry.parentPid = parentPid;
    SetCommand(entry, CommandOf(pid, kernelCommand));
    return true;
}

}  // namespace

bool ProcessCompatListProcesses(bool ownUserOnly, std::vector<ProcessCompatEntry>& entries)
{
    entries.clear();
    DIR* proc = opendir(kProcRoot);
    if (proc == nullptr)
        return false;
    while (const dirent* item = readdir(proc)) {
        const int32_t pid = PidOfName(item->d_name);
        ProcessCompatEntry entry;
        if (pid > 0 && ReadEntry(pid, ownUserOnly, entry))
            entries.push_back(entry);
    }
    closedir(proc);
    return true;
}

bool ProcessCompatGetExecutablePath(int32_t pid, std::string& path)
{
    if (pid <= 0)
        return false;
    char target[PATH_MAX];
    const ssize_t length = readlink(ProcPath(pid, "exe").c_str(), target, sizeof target);
    if (length <= 0 || size_t(length) >= sizeof target)
        return false;
    path.assign(target, size_t(length));
    const size_t suffixLength = sizeof kDeletedSuffix - 1;
    if (path.size() > suffixLength && path.compare(path.size() - suffixLength, suffixLength, kDeletedSuffix) == 0)
        path.resize(path.size() - suffixLength);
    return true;
}

bool ProcessCompatProcessExists(int32_t pid)
{
    // 0 and negative ids name process groups for kill(), never one process.
    if (pid <= 0)
        return false;
    return kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

bool ProcessCompatGetMaxFilesPerProcess(int32_t& limit)
{
    rlimit current{};
    if (getrlimit(RLIMIT_NOFILE, &current) != 0)
        return false;
    rlim_t maximum = current.rlim_max;
    if (maximum == RLIM_INFINITY) {
        std::string text;
        if (!ReadSmallFile("/proc/sys/fs/nr_open", text))
            return false;
        char* end = nullptr;
        const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
        if (end == text.c_str() || value == 0)
            return false;
        maximum = rlim_t(value);
    }
    limit = maximum > rlim_t(INT32_MAX) ? INT32_MAX : int32_t(maximum);
    return true;
}
