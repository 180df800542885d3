#pragma once

#include <cstdint>

#include "base/streams/GBufferedInStream.h"

class GBuffer;

// A buffered input stream over bytes in memory, with push-back and a mark.
class GMemoryInStream : public GBufferedInStream {
public:
    // Reads the caller's buffer, which must outlive the stream.
    explicit GMemoryInStream(GBuffer* bytes);
    ~GMemoryInStream() override;
    GMemoryInStream(const GMemoryInStream&) = delete;
    GMemoryInStream& operator=(const GMemoryInStream&) = delete;

    GInStream* Clone() override;  // over an owned copy of the bytes, same position and mark
    int32_t Read(GBuffer& out, int32_t n) override;
    int64_t Skip(int64_t n) override;
    void Reset() override;                 // to the start, without a mark
    int32_t PushBack(int32_t n) override;  // not before the start; returns how far it moved
    int32_t Mark() override;               // returns the position marked
    int32_t ResetToMark() override;        // back to the mark, which then ends; -1 without a mark
    virtual int32_t GetSize();

private:
    GMemoryInStream(GBuffer* bytes, bool ownsBytes, int32_t position, int32_t mark);
    int32_t BytesLeft() const;

    GBuffer* bytes_;
    bool ownsBytes_;
    int32_t position_ = 0;
    int32_t mark_ = -1;
};
