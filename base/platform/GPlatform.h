#pragma once

// Counted start and stop of the platform layer: its singletons, the line-end mode and the
// open-file limit. Not locked: library start-up calls them under the library mutex.

bool GPlatformInit();  // true on every call
void GPlatformExit();  // a stop without a start leaves the count at 0
