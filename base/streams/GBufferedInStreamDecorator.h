#pragma once

#include <cstdint>
#include <memory>

#include "base/core/GBuffer.h"
#include "GBufferedInStream.h"

// Reads another stream in blocks of a chosen size and keeps the bytes that may still be pushed back:
// the block before the current one, and everything the latest Read delivered.
class GBufferedInStreamDecorator : public GBufferedInStream {
public:
    // Borrows inner (the caller keeps it alive); reads nothing yet.
    GBufferedInStreamDecorator(GInStream* inner, int32_t bufferSize);
    ~GBufferedInStreamDecorator() override;
    GBufferedInStreamDecorator(const GBufferedInStreamDecorator&) = delete;
    GBufferedInStreamDecorator& operator=(const GBufferedInStreamDecorator&) = delete;

    // A decorator over the inner stream's clone, which it owns; null when the inner stream has none.
    GInStream* Clone() override;
    int32_t Read(GBuffer& out, int32_t n) override;
    void Reset() override;
    int32_t PushBack(int32_t n) override;
    int32_t Mark() override;  // returns 0, the number of bytes read since the new mark
    int32_t ResetToMark() override;
    // Points into the kept bytes, up to the end of the current block.
    int32_t ReadView(const char*& bytes, int32_t n, GBuffer& scratch) override;

private:
    bool FillBuffer();
    void CountTowardsMark(int32_t delivered);
    void DropBytesNoLongerNeeded();
    int32_t PushBackFloor() const;

    int32_t bufferSize_;
    GInStream* inner_;
    std::unique_ptr<GInStream> ownedInner_;  // set for clones only
    GBuffer window_;                         // kept bytes: from the previous block (or the latest Read) to the end
    GBuffer refill_;                         // receives each block from the inner stream
    int32_t cursor_ = 0;                     // next byte to deliver, in window_
    int32_t previousStart_ = 0;              // first byte of the block before the current one
    int32_t currentStart_ = 0;               // first byte of the latest block
    int32_t readStart_ = 0;                  // where the latest Read began
    int32_t markCount_ = -1;                 // bytes read since the mark; -1: no mark
};
