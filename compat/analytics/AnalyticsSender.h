// Declares the sending of usage batches over HTTP: the check of the service address and the POST
// of one batch.

#pragma once

#include <cstdint>
#include <string>

#include "AnalyticsClient.h"

// Whether the address is an http or https URL, the only kinds the client sends to.
bool IsAnalyticsAddress(const std::string& url);

// POSTs one JSON batch, following redirects only to http and https and verifying certificates,
// within timeoutMs: Done when the service answers 2xx.
AnalyticsStatus PostAnalyticsBatch(const std::string& url, const std::string& json, int64_t timeoutMs);
