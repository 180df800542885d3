#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

// A row of a component error map: the results first..last map one to one onto the message ids
// from messageId on.
struct GNResultRange {
    int32_t first;
    int32_t last;
    int32_t messageId;
};

// The message id of a result in a table sorted by result; `missing` when no row holds it.
template <size_t N>
int32_t GNMessageIdInRanges(const GNResultRange (&ranges)[N], int32_t result, int32_t missing)
{
    const GNResultRange* end = std::end(ranges);
    const GNResultRange* range = std::lower_bound(std::begin(ranges), end, result,
                                                  [](const GNResultRange& r, int32_t value) { return r.last < value; });
    if (range == end || result < range->first)
        return missing;
    return range->messageId + (result - range->first);
}
