// Implements the SFTP connection's error map: result codes of the SFTP component and the kind of the
// failing step to network message ids.
#include "network/transfer/internal/GNSFtpErrorMap.h"

#include "network/transfer/internal/GNFtpErrorMap.h"
#include "network/core/internal/GNResultRanges.h"

namespace {

constexpr int32_t kAborted = 10111172;

// Sorted by result.
const GNResultRange kResultRanges[] = {
    {100, 100, 10111118},     {101, 101, 10111109},     {102, 102, 10111003},     {104, 104, 10111120},
    {105, 105, 10111001},     {106, 106, 10111121},     {107, 107, 10111122},     {109, 109, 10111123},
    {112, 112, 10111124},     {116, 116, 10111125},     {117, 117, 10111126},     {118, 118, 10111105},
    {135, 135, 10111062},     {201, 201, 10111010},     {211, 211, 10111127},     {212, 212, 10111128},
    {213, 213, 10111129},     {303, 303, 10111188},     {443, 443, 10111189},     {1102, 1108, 10111165},
    {1117, 1117, 10111131},   {1119, 1119, 10111122},   {1120, 1120, 10111132},   {10004, 10004, 10111116},
    {10009, 10009, 10111133}, {10013, 10013, 10111052}, {10014, 10014, 10111005}, {10022, 10022, 10111030},
    {10024, 10024, 10111061}, {10035, 10035, 10111062}, {10036, 10071, 10111063}, {10091, 10091, 10111001},
    {10092, 10092, 10111099}, {10093, 10093, 10111100}, {11001, 11004, 10111101},
};

}  // namespace

int32_t GNSFtpMessageIdForResult(int32_t result, int32_t stepKind, bool aborted)
{
    if (aborted)
        return kAborted;
    const int32_t listed = GNMessageIdInRanges(kResultRanges, result, 0);
    return listed != 0 ? listed : GNFtpPhaseMessageId(stepKind);
}
