// Implements the rules the HTTP and upload components' event handlers share: the certificate
// verdict, the redirect allowance, the bound on a body kept in memory, and the progress position.
#include "network/http/internal/GNHTTPEventRules.h"

#include <climits>
#include <cstring>

#include "base/core/GBuffer.h"
#include "base/messages/GException.h"
#include "base/text/GUTF8Encoding.h"
#include "network/core/GNException.h"
#include "network/core/internal/GNMessageIds.h"

void GNDecideOnCertificate(IPWorksHTTPSSLServerAuthenticationEvent& event, bool trusted)
{
    if ((event.status && std::strcmp(event.status, "OK") == 0) || trusted) {
        event.accept = 1;
        return;
    }
    event.accept = 0;
    throw GNException(kGNErrCertificateVerification,
                      GString(event.status ? event.status : "", GUTF8Encoding::GetInstance(), true), GString());
}

// The first 10 redirects of a request keep the component's own decision; later ones are refused.
void GNLimitRedirect(int32_t& allowance, int& accept)
{
    if (allowance == 0)
        accept = 0;
    --allowance;
}

// A larger body ends the request, never the process; as the kit's own exception, so that a
// caller that catches the kit's failures catches this one too.
void GNCheckBodyFits(const GBuffer& body, int64_t more)
{
    if (more > int64_t(GBuffer::kMostLength) - body.GetLength())
        throw GNException(kErrMemoryFullOrFileTooBig);
}

int32_t GNProgressPosition(int32_t base, int32_t range, int32_t percent)
{
    const int64_t span = int64_t(range) - int64_t(base);
    const int64_t position = span <= 0 ? int64_t(base) + percent : int64_t(base) + int64_t(percent) * span / 100;
    return position > INT32_MAX ? INT32_MAX : position < INT32_MIN ? INT32_MIN : int32_t(position);
}
