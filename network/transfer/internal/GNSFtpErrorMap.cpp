// Implements the SFTP connection's error map: result codes of the SFTP component and the kind of the
// failing step to network message ids.
#include "network/transfer/internal/GNSFtpErrorMap.h"

#include "network/core/internal/GNMessageIds.h"
#include "network/transfer/internal/GNFtpErrorMap.h"
#include "network/core/internal/GNResultRanges.h"

namespace {

// The SFTP component's own rows, sorted by result; the shared rows follow them.
const GNResultRange kResultRanges[] = {
    {149, 149, kGNErrCannotParseFileList},
    {1102, 1108, kGNErrSFTPVersionUnsupported},
};

}  // namespace

int32_t GNSFtpMessageIdForResult(int32_t result, int32_t stepKind, bool aborted)
{
    if (aborted)
        return kGNErrAborted;
    const int32_t listed = GNMessageIdOfResult(kResultRanges, result, 0);
    return listed != 0 ? listed : GNFtpPhaseMessageId(stepKind);
}
