#pragma once

#include <cstdint>

class GBuffer;

// The library's abstract byte input stream.
class GInStream {
public:
    GInStream() = default;
    virtual ~GInStream() = default;

    // A new stream over the same source at the same position, owned by the caller.
    virtual GInStream* Clone() = 0;
    // Replaces out's bytes with up to n bytes; returns the count read, or -1 when nothing was read.
    virtual int32_t Read(GBuffer& out, int32_t n) = 0;
    // Skips up to n bytes (never backwards by default); returns the count skipped.
    virtual int64_t Skip(int64_t n);
    // Back to the start of the source.
    virtual void Reset() = 0;
};
