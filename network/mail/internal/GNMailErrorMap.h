#pragma once

#include <cstdint>

// The e-mail sender's map from a mail component result code to a network message id; any result
// the map does not list gives kGNErrInternal.
int32_t GNMailMessageIdForResult(int32_t result);

// The other cause some results may also have (a certificate that failed to verify for the part
// errors), or 0.
int32_t GNMailAlternativeCause(int32_t result);
