// Implements the e-mail sender's error map from mail component result codes to network message ids.
#include "network/mail/internal/GNMailErrorMap.h"

#include "network/core/internal/GNMessageIds.h"
#include "network/core/internal/GNResultRanges.h"

namespace {

// The mail component's own rows, sorted by result; the shared rows follow them.
const GNResultRange kResultRanges[] = {
    {3, 6, kGNErrCannotCreateFile},
    {161, 166, kGNErrSMTPProtocol},
    {169, 170, kGNErrInvalidImageIndex},
    {270, 276, kGNErrSecurityLibrary},
    {280, 284, kGNErrInvalidPartIndex},
    {285, 287, kGNErrCannotCreateDecodeFile},
    {289, 290, kGNErrNoSeparator},
    {301, 301, kGNErrInterruptedOrTimedOut},
    {302, 302, kGNErrCannotOpenAttachedFile},
};

const GNResultRange kAlternativeCauses[] = {
    {280, 284, kGNErrCertificateVerification},
};

}  // namespace

int32_t GNMailMessageIdForResult(int32_t result)
{
    return GNMessageIdOfResult(kResultRanges, result, kGNErrInternal);
}

int32_t GNMailAlternativeCause(int32_t result)
{
    return GNMessageIdInRanges(kAlternativeCauses, result, 0);
}
