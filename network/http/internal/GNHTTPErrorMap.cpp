// Implements the HTTP client's error map from component result codes to network message ids.
#include "network/http/internal/GNHTTPErrorMap.h"

#include "network/core/GNMessageIds.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "network/core/internal/GNResultRanges.h"
#include "base/text/GString.h"
#include "base/text/GUTF8Encoding.h"

namespace {

constexpr int32_t kInterrupted = 301;

// Sorted by result.
const GNResultRange kResultRanges[] = {
    {100, 100, kGNErrRemotePortLocked},
    {101, 101, kGNErrRemoteHostLocked},
    {102, 102, kGNErrInvalidServerName},
    {104, 104, kGNErrAlreadyConnectedClose},
    {106, 106, kGNErrLocalPortLocked},
    {107, 107, kGNErrLocalHostLocked},
    {109, 109, kGNErrMustBeActive},
    {112, 112, kGNErrMaxLineLengthLocked},
    {116, 116, kGNErrRemotePortZero},
    {117, 117, kGNErrUseConnectionLocked},
    {118, 118, kGNErrFirewall},
    {135, 135, kGNErrWouldBlock},
    {143, 143, kGNErrBusy},
    {150, 150, kGNErrHTTPProtocol},
    {151, 151, kGNErrHTTPProtocol},
    {152, 152, kGNErrCannotDetermineServerAddress},
    {153, 153, kGNErrInvalidURLScheme},
    {155, 155, kGNErrRangeNotSupported},
    {156, 156, kGNErrInvalidCookieIndex},
    {201, 201, kGNErrTimedOut},
    {211, 211, kGNErrImpossibleInState},
    {212, 212, kGNErrImpossibleWhileConnected},
    {213, 213, kGNErrImpossibleWhileListening},
    {302, 302, kGNErrCannotOpenAttachedFile},
    {303, 303, kGNErrCouldNotOpenFile},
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
    {10091, 10091, kGNErrNetworkUnavailable},
    {10092, 10092, kGNErrSocketLibraryVersion},
    {10093, 10093, kGNErrSocketLibraryNotLoaded},
    {11001, 11004, kGNErrHostNotFound},
};

}  // namespace

int32_t GNHTTPMessageIdForResult(int32_t result, bool cancelled)
{
    if (result == kInterrupted)
        return cancelled ? kGNErrCanceled : kGNErrTimedOut;
    return GNMessageIdInRanges(kResultRanges, result, kGNErrInternal);
}

int32_t GNBracketedErrorCode(const GString& errorText)
{
    const GBuffer text = errorText.ToBuffer(GUTF8Encoding::GetInstance());
    const int32_t open = text.Find('[', 0);
    if (open < 0)
        return 0;
    const int32_t close = text.Find(']', open + 1);
    if (close < 0)
        return 0;
    const long code = text.Substring(open + 1, close - open - 1).ToLong();
    return code > INT32_MAX || code < INT32_MIN ? INT32_MAX : int32_t(code);
}
