#pragma once

#include <cstdint>

#include "base/core/GBuffer.h"
#include "base/text/GString.h"

// Reads an HTTP status line "HTTP/" version, code and reason, independent of the process locale.
// True for a version of at least 1.0 and a code from 100 to 599; the reason may be empty and ends
// before the first "*", at most 255 bytes. version is the shortest decimal text ("1.1", "1", "2").
// The out-values are written only on success.
bool GNParseStatusLine(const GBuffer& line, GString& version, int32_t& code, GString& reason);
