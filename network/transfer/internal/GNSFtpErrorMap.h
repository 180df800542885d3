#pragma once

#include <cstdint>

// The SFTP connection's map from an SFTP component result code to a network message id. A result
// without an entry of its own gets the message of the step kind (GNFtpPhase: 0 property and simple
// steps, 2 log-on, 4 upload, 5 download); `aborted` wins over all.
int32_t GNSFtpMessageIdForResult(int32_t result, int32_t stepKind, bool aborted);
