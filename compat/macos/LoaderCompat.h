#pragma once

#include <string>

// The file of the loaded image that holds an address. The loader names the main program as it
// was started (possibly a relative path); the kernel's record of the executable is used then.
bool LoaderCompatImageFile(const void* address, std::string& path);
