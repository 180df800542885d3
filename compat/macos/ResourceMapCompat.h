#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FileErrorsCompat.h"

// Reading the map of a classic resource fork: a 16-byte header (offsets and lengths of the data and
// the map), the data (each resource a 4-byte length and its bytes) and the map (type list, reference
// lists, names). Every number is big-endian and every offset, length and count is checked against
// the fork before it is used.

enum : OSErr { mapReadErr = -199 };

// One resource: its type, id and where its bytes lie in the fork.
struct ResourceMapCompatEntry {
    uint32_t type;
    int16_t id;
    size_t dataOffset;  // from the start of the fork, past the length word
    size_t dataLength;
};

// The resources of a fork's bytes, in map order; mapReadErr (and no entries) for bytes that are no
// whole, consistent resource fork.
OSErr ResourceMapCompatRead(const uint8_t* fork, size_t size, std::vector<ResourceMapCompatEntry>& entries);
