// Declares the library's counted start and stop. Every caller that starts the library must stop
// it once, so that the last stop is the one that tears the shared state down.

#pragma once

#include <cstdint>

// Start and stop of the library's process-wide state, reference counted under the library mutex.
// Every successful GLibraryInit is balanced by one GLibraryExit.
bool GLibraryInit();  // false: the first start failed; it was undone and is not counted
void GLibraryExit();  // the last one stops the library; every call compacts the pool allocator

int32_t GLibraryStartCount();      // nested starts now in effect
const char* GLibraryFailedStep();  // the start step that failed the last first start, or null
