// Implements the input stream over bytes in memory: reading, skipping, push-back, the mark and
// clones, which take their own copy of the bytes.

#include "GMemoryInStream.h"

#include <algorithm>

#include "base/core/GBuffer.h"

GMemoryInStream::GMemoryInStream(GBuffer* bytes) : bytes_(bytes), ownsBytes_(false)
{
}

GMemoryInStream::GMemoryInStream(GBuffer* bytes, bool ownsBytes, int32_t position, int32_t mark)
    : bytes_(bytes), ownsBytes_(ownsBytes), position_(position), mark_(mark)
{
}

GMemoryInStream::~GMemoryInStream()
{
    if (ownsBytes_)
        delete bytes_;
}

GInStream* GMemoryInStream::Clone()
{
    GBuffer* copy = new GBuffer(*bytes_);
    try {
        return new GMemoryInStream(copy, true, position_, mark_);
    } catch (...) {
        delete copy;
        throw;
    }
}

int32_t GMemoryInStream::BytesLeft() const
{
    return std::max(0, bytes_->GetLength() - position_);
}

int32_t GMemoryInStream::Read(GBuffer& out, int32_t n)
{
    const int32_t count = std::min(n, BytesLeft());
    if (count <= 0) {
        out.SetLength(0);
        return -1;
    }
    out.Assign(bytes_->GetBytes() + position_, count);
    position_ += count;
    return count;
}

int64_t GMemoryInStream::Skip(int64_t n)
{
    const int32_t count = int32_t(std::clamp<int64_t>(n, 0, BytesLeft()));
    position_ += count;
    return count;
}

void GMemoryInStream::Reset()
{
    position_ = 0;
    mark_ = -1;
}

int32_t GMemoryInStream::PushBack(int32_t n)
{
    const int32_t count = std::clamp(n, 0, position_);
    position_ -= count;
    return count;
}

int32_t GMemoryInStream::Mark()
{
    mark_ = position_;
    return mark_;
}

int32_t GMemoryInStream::ResetToMark()
{
    if (mark_ < 0)
        return -1;
    const int32_t distance = position_ - mark_;
    position_ = mark_;
    mark_ = -1;
    return distance;
}

int32_t GMemoryInStream::GetSize()
{
    return bytes_->GetLength();
}
