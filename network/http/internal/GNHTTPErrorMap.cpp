// Implements the HTTP client's error map from component result codes to network message ids.
#include "network/http/internal/GNHTTPErrorMap.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "network/core/internal/GNMessageIds.h"
#include "network/core/internal/GNResultRanges.h"
#include "base/text/GString.h"
#include "base/text/GUTF8Encoding.h"

namespace {

constexpr int32_t kInterrupted = 301;

// The HTTP component's own rows, sorted by result; the shared rows follow them.
const GNResultRange kResultRanges[] = {
    {143, 143, kGNErrBusy},
    {150, 150, kGNErrHTTPProtocol},
    {151, 151, kGNErrHTTPProtocol},
    {152, 152, kGNErrCannotDetermineServerAddress},
    {153, 153, kGNErrInvalidURLScheme},
    {155, 155, kGNErrRangeNotSupported},
    {156, 156, kGNErrInvalidCookieIndex},
    {302, 302, kGNErrCannotOpenAttachedFile},
    {10091, 10091, kGNErrNetworkUnavailable},
};

}  // namespace

int32_t GNHTTPMessageIdForResult(int32_t result, bool cancelled)
{
    if (result == kInterrupted)
        return cancelled ? kGNErrCanceled : kGNErrTimedOut;
    return GNMessageIdOfResult(kResultRanges, result, kGNErrInternal);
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
