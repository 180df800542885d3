#pragma once

#include <cstdint>

#include "base/core/GBuffer.h"
#include "GInStream.h"

// An input stream that can make bytes already read unread again: the base the text reader needs.
class GBufferedInStream : public GInStream {
public:
    // Makes the last n bytes read unread again, as far as the stream can; returns the count.
    virtual int32_t PushBack(int32_t n) = 0;
    // Starts counting the bytes read from here on. What the returned value means is up to each
    // stream.
    virtual int32_t Mark() = 0;
    // Pushes back every byte read since the mark and ends it; returns the count, -1 without a mark.
    virtual int32_t ResetToMark() = 0;

    // Reads like Read, but may deliver fewer than n bytes and need not copy them: `bytes` points at
    // what was read and stays valid until the stream is used again. `scratch` holds a copy where
    // the stream keeps none of its own. Returns the count, -1 when nothing was read.
    virtual int32_t ReadView(const char*& bytes, int32_t n, GBuffer& scratch)
    {
        const int32_t got = Read(scratch, n);
        bytes = scratch.GetBytes();
        // Only the bytes delivered count, whatever the stream answered.
        return got < 1 ? -1 : (got < scratch.GetLength() ? got : scratch.GetLength());
    }
};
