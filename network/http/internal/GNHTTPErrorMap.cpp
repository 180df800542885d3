// Implements the HTTP client's error map from component result codes to network message ids.
#include "network/http/internal/GNHTTPErrorMap.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "network/core/internal/GNResultRanges.h"
#include "base/text/GString.h"
#include "base/text/GUTF8Encoding.h"

namespace {

constexpr int32_t kInternalError = 10111001;
constexpr int32_t kTimedOut = 10111010;
constexpr int32_t kCanceled = 10111016;
constexpr int32_t kInterrupted = 301;

// Sorted by result.
const GNResultRange kResultRanges[] = {
    {100, 100, 10111118},     {101, 101, 10111109},     {102, 102, 10111003},     {104, 104, 10111120},
    {106, 106, 10111121},     {107, 107, 10111122},     {109, 109, 10111123},     {112, 112, 10111124},
    {116, 116, 10111125},     {117, 117, 10111126},     {118, 118, 10111105},     {135, 135, 10111062},
    {143, 143, 10111106},     {150, 150, 10111145},     {151, 151, 10111145},     {152, 152, 10111021},
    {153, 153, 10111107},     {155, 155, 10111117},     {156, 156, 10111143},     {201, 201, kTimedOut},
    {211, 211, 10111127},     {212, 212, 10111128},     {213, 213, 10111129},     {302, 302, 10111119},
    {303, 303, 10111188},     {443, 443, 10111189},     {1105, 1105, 10111130},   {1117, 1117, 10111131},
    {1119, 1119, 10111122},   {1120, 1120, 10111132},   {10004, 10004, 10111116}, {10009, 10009, 10111133},
    {10013, 10013, 10111052}, {10014, 10014, 10111005}, {10022, 10022, 10111030}, {10024, 10024, 10111061},
    {10035, 10035, 10111062}, {10036, 10071, 10111063}, {10091, 10091, 10111144}, {10092, 10092, 10111099},
    {10093, 10093, 10111100}, {11001, 11004, 10111101},
};

}  // namespace

int32_t GNHTTPMessageIdForResult(int32_t result, bool cancelled)
{
    if (result == kInterrupted)
        return cancelled ? kCanceled : kTimedOut;
    return GNMessageIdInRanges(kResultRanges, result, kInternalError);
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
