// The rows of the component error maps: ranges of result codes onto message ids, and the rows
// every component map shares.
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

// The message id of a result in the rows every component map shares: the component states, the
// time-out, the socket failures and the host look-ups; `missing` when none holds it.
int32_t GNSharedMessageIdOfResult(int32_t result, int32_t missing);

// The message id of a result in a map's own rows, which win, else in the shared rows; `missing`
// when neither holds it.
template <size_t N>
int32_t GNMessageIdOfResult(const GNResultRange (&own)[N], int32_t result, int32_t missing)
{
    const int32_t listed = GNMessageIdInRanges(own, result, 0);
    return listed != 0 ? listed : GNSharedMessageIdOfResult(result, missing);
}
