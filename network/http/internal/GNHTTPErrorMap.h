#pragma once

#include <cstdint>

class GString;

// The HTTP client's table from the network components' result codes to network message ids.
// 301 (interrupted) means a cancel when the request was cancelled, else a time-out. Any result the
// table does not list gives kGNErrInternal "Internal network subsystem error".
int32_t GNHTTPMessageIdForResult(int32_t result, bool cancelled);

// The code a components' error text carries between its first "[" and the next "]" (0 when none).
int32_t GNBracketedErrorCode(const GString& errorText);
