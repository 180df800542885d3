// Implements the SFTP connection's error map: result codes of the SFTP component and the kind of the
// failing step to network message ids.
#include "network/transfer/internal/GNSFtpErrorMap.h"

#include "network/core/GNMessageIds.h"
#include "network/transfer/internal/GNFtpErrorMap.h"
#include "network/core/internal/GNResultRanges.h"

namespace {

// Sorted by result.
const GNResultRange kResultRanges[] = {
    {100, 100, kGNErrRemotePortLocked},
    {101, 101, kGNErrRemoteHostLocked},
    {102, 102, kGNErrInvalidServerName},
    {104, 104, kGNErrAlreadyConnectedClose},
    {105, 105, kGNErrInternal},
    {106, 106, kGNErrLocalPortLocked},
    {107, 107, kGNErrLocalHostLocked},
    {109, 109, kGNErrMustBeActive},
    {112, 112, kGNErrMaxLineLengthLocked},
    {116, 116, kGNErrRemotePortZero},
    {117, 117, kGNErrUseConnectionLocked},
    {118, 118, kGNErrFirewall},
    {135, 135, kGNErrWouldBlock},
    {201, 201, kGNErrTimedOut},
    {211, 211, kGNErrImpossibleInState},
    {212, 212, kGNErrImpossibleWhileConnected},
    {213, 213, kGNErrImpossibleWhileListening},
    {303, 303, kGNErrCouldNotOpenFile},
    {443, 443, kGNErrCodePageConversion},
    {1102, 1108, kGNErrSFTPVersionUnsupported},
    {1117, 1117, kGNErrConnectFirst},
    {1119, 1119, kGNErrLocalHostLocked},
    {1120, 1120, kGNErrConnectionDropped},
    {10004, 10004, kGNErrInterruptedSystemCall},
    {10009, 10009, kGNErrBadFileNumber},
    {10013, 10013, kGNErrDataConnectionAccess},
    {10014, 10014, kGNErrCannotResolveServerAddress},
    {10022, 10022, kGNErrInvalidArgument},
    {10024, 10024, kGNErrTooManyOpenFiles},
    {10035, 10035, kGNErrWouldBlock},
    {10036, 10071, kGNErrInProgress},
    {10091, 10091, kGNErrInternal},
    {10092, 10092, kGNErrSocketLibraryVersion},
    {10093, 10093, kGNErrSocketLibraryNotLoaded},
    {11001, 11004, kGNErrHostNotFound},
};

}  // namespace

int32_t GNSFtpMessageIdForResult(int32_t result, int32_t stepKind, bool aborted)
{
    if (aborted)
        return kGNErrAborted;
    const int32_t listed = GNMessageIdInRanges(kResultRanges, result, 0);
    return listed != 0 ? listed : GNFtpPhaseMessageId(stepKind);
}
