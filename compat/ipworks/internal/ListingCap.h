// The bounds every remote listing keeps, whatever its protocol: a server that lists without end
// gets neither unbounded time nor memory.
#pragma once

#include <cstddef>

namespace ipworks {

constexpr size_t kMaxListingEntries = 1000000;
constexpr size_t kMaxListingBytes = 64 * 1024 * 1024;
constexpr const char* kListingTooLong = "The listing is longer than 64 MiB or 1,000,000 entries";

// Counts a listing's entries and bytes against the bounds.
class ListingCap {
public:
    void AddEntry() { ++entries_; }
    void AddBytes(size_t bytes) { bytes_ += bytes; }
    bool Exceeded() const { return entries_ > kMaxListingEntries || bytes_ > kMaxListingBytes; }

private:
    size_t entries_ = 0;
    size_t bytes_ = 0;
};

}  // namespace ipworks
