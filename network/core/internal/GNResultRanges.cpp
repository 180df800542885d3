// Implements the rows every component error map shares.
#include "network/core/internal/GNResultRanges.h"

#include "network/core/internal/GNMessageIds.h"

namespace {

// Sorted by result. Socket failures are 10000 plus the classic socket error number, host look-ups
// 11001 to 11004.
const GNResultRange kSharedRanges[] = {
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
    {211, 213, kGNErrImpossibleInState},
    {303, 303, kGNErrCouldNotOpenFile},
    {305, 306, kGNErrLocalFileChanged},
    {443, 443, kGNErrCodePageConversion},
    {1105, 1105, kGNErrAlreadyConnecting},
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

int32_t GNSharedMessageIdOfResult(int32_t result, int32_t missing)
{
    return GNMessageIdInRanges(kSharedRanges, result, missing);
}
