#pragma once

#include <string>
#include <vector>

#include "AnalyticsRecord.h"

// The JSON text of one batch: {"records":[...]}, each record with its kind, time and product,
// events with category, name and value, properties with index and value. A missing value is
// written as null.
std::string EncodeAnalyticsBatch(const std::vector<AnalyticsRecord>& records);
