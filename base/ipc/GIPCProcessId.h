#pragma once

#include <cstdint>

// The calling process's id without a system call: read once, and again in a child after fork.
int32_t GIPCOwnProcessId();
