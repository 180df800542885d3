#pragma once

#include <cstdint>

// One line on standard error for a failure that a best-effort step leaves behind and goes on
// without: "<program>: <what> failed (code <code>); going on". Never throws.
void GTraceIgnoredFailure(const char* what, int32_t code) noexcept;
