#pragma once

#include <cstdint>

#include "compat/ipworks/IPWorksHTTP.h"

class GBuffer;

// The rules the event handlers of the HTTP and the upload components share.

// The verdict on a server certificate: accepted when the verification said "OK" or `trusted`;
// otherwise refused with GNException kGNErrCertificateVerification carrying the verification's text.
void GNDecideOnCertificate(IPWorksHTTPSSLServerAuthenticationEvent& event, bool trusted);

// Refuses a redirect once the allowance is spent; the allowance shrinks with every redirect.
void GNLimitRedirect(int32_t& allowance, int& accept);

// A body collected in memory must fit one buffer: GNException kErrMemoryFullOrFileTooBig when `more`
// bytes would not.
void GNCheckBodyFits(const GBuffer& body, int64_t more);

// The progress position for a percentage done: base + percent of what lies between base and range.
int32_t GNProgressPosition(int32_t base, int32_t range, int32_t percent);
