#pragma once

#include <cstddef>

// The kernel settings the library reads by name, answered truthfully from Linux: "kern.version"
// (uname), "hw.physicalcpu", "hw.logicalcpu", "machdep.cpu.cores_per_package",
// "machdep.cpu.logical_per_package" (the online processors and their topology in sysfs),
// "machdep.cpu.brand_string" (/proc/cpuinfo) and "hw.memsize" (sysconf). Texts come with their
// terminating zero byte; counts are 32-bit and the memory size 64-bit, in host byte order.

// Copies the setting's value into oldp, which has *oldlenp bytes of room; *oldlenp becomes the
// number of bytes copied (with oldp null: the value's size). 0, or -1 with errno: ENOENT for a name
// not listed or a value the machine does not give, ENOMEM for room too small (a text is then cut to
// the room, a number is not copied), EPERM for a new value (the settings are read-only), EINVAL for
// oldp without oldlenp.
int sysctlbyname(const char* name, void* oldp, size_t* oldlenp, void* newp, size_t newlen);
