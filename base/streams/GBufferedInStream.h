#pragma once

#include <cstdint>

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
};
