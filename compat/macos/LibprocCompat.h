#pragma once

#include <cstdint>

// The process-information calls of the system's process library, over Linux /proc.

// The process type that lists every process.
constexpr uint32_t PROC_ALL_PIDS = 1;
// The longest path proc_pidpath gives, with its terminating zero.
constexpr uint32_t PROC_PIDPATHINFO_MAXSIZE = 4096;

// Without a buffer: the bytes a buffer needs for the ids of all processes (with room for a few
// more started meanwhile). With a buffer: fills it with 32-bit ids and returns the bytes filled.
// -1 with errno set when the process table cannot be read or the type is not PROC_ALL_PIDS.
int proc_listpids(uint32_t type, uint32_t typeinfo, void* buffer, int buffersize);

// Writes the zero-terminated path of the file the process runs, from /proc/PID/exe, and returns
// its length; 0 with errno set when it cannot be read or does not fit.
int proc_pidpath(int pid, void* buffer, uint32_t buffersize);
