#pragma once

#include <cstdint>

class GBuffer;

// The library's abstract byte output stream.
class GOutStream {
public:
    GOutStream() = default;
    virtual ~GOutStream() = default;

    // Writes all of data at the current position; returns the count written.
    virtual int32_t Write(const GBuffer& data) = 0;
    // Moves the position by a signed delta; returns the move made (default: none, 0).
    virtual int64_t Seek(int64_t delta);
    // Position back to 0 (default: nothing).
    virtual void Rewind();
    // Default: nothing.
    virtual void Flush();
};
