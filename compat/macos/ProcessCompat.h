#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The machine's process table and the process limits, as the library asks for them.

// Command names are compared over this many bytes.
constexpr int kProcessCommandLength = 16;

struct ProcessCompatEntry {
    int32_t pid;
    int32_t parentPid;
    // The executable's file name cut to 16 bytes, or the kernel's shorter command name when the
    // executable cannot be read; zero-terminated.
    char command[kProcessCommandLength + 1];
};

// Every process, or only those whose effective user is the calling user (getuid()).
// False when the table cannot be read.
bool ProcessCompatListProcesses(bool ownUserOnly, std::vector<ProcessCompatEntry>& entries);

// The path of the file a process runs; false when it cannot be read (gone, a kernel thread,
// another user's process without privileges).
bool ProcessCompatGetExecutablePath(int32_t pid, std::string& path);

// Whether a process with this id exists: either it may be signalled, or the kernel refuses with
// EPERM, which also shows that it exists.
bool ProcessCompatProcessExists(int32_t pid);

// The largest number of open files the kernel lets this process raise its soft limit to: the hard
// limit, or the kernel's per-process maximum when the hard limit is unlimited.
bool ProcessCompatGetMaxFilesPerProcess(int32_t& limit);
