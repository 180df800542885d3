#pragma once

#include <cstdint>

// Phases of the FTP connection's component calls; each chooses the message of a result code
// without an entry of its own.
enum GNFtpPhase : int32_t {
    kFtpPhaseCommand = 0,
    kFtpPhaseHost = 1,
    kFtpPhaseLogon = 2,
    kFtpPhaseTransferMode = 3,
    kFtpPhaseUpload = 4,
    kFtpPhaseDownload = 5,
};

// The FTP connection's map from a component result code to a network message id. An error reply of
// the server (result 141) is mapped by the three-digit reply code at the start of `lastError`
// (null counts as empty); `passive` decides what a 425 reply means; `aborted` wins over all.
int32_t GNFtpMessageIdForResult(int32_t result, int32_t phase, bool aborted, bool passive, const char* lastError);
// The message of a failing result without an entry of its own, by the phase of the failing call;
// the SFTP map shares it.
int32_t GNFtpPhaseMessageId(int32_t phase);
