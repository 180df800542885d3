// Declares the process's out-of-memory policy: an emergency reserve and the new-handler that
// spends it before an allocation finally fails.

#pragma once

#include <cstddef>
#include <new>

// The process's out-of-memory policy: a 10 MB emergency reserve, and a new-handler that gives it
// back, announces low memory on signal 102 and compacts the pool allocator before the failed
// allocation is retried or given up with GMemoryException.
namespace GLowMemory {

constexpr size_t kReserveSize = 10485760;

// Takes the reserve and installs NewHandler, keeping the handler it replaces. Runs once per
// process, when the process-wide allocator is made; later calls do nothing.
void Install();

// The installed new-handler; any thread may run it.
void NewHandler();

bool IsReserveHeld();

// For tests: replaces the handler that NewHandler chains to, returning the one it replaced.
std::new_handler ReplacePreviousHandler(std::new_handler handler);

}  // namespace GLowMemory
