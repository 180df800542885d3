// Implements the buffered reader over another stream. It keeps the previous block and the whole
// latest read, because the text reader may push back that far.

#include "GBufferedInStreamDecorator.h"

#include <algorithm>
#include <limits>

GBufferedInStreamDecorator::GBufferedInStreamDecorator(GInStream* inner, int32_t bufferSize)
    : bufferSize_(bufferSize), inner_(inner)
{
}

GBufferedInStreamDecorator::~GBufferedInStreamDecorator() = default;

GInStream* GBufferedInStreamDecorator::Clone()
{
    std::unique_ptr<GInStream> innerClone(inner_->Clone());
    if (innerClone == nullptr)
        return nullptr;
    auto* clone = new GBufferedInStreamDecorator(innerClone.get(), bufferSize_);
    clone->ownedInner_ = std::move(innerClone);
    clone->window_ = window_;
    clone->cursor_ = cursor_;
    clone->previousStart_ = previousStart_;
    clone->currentStart_ = currentStart_;
    clone->readStart_ = readStart_;
    clone->markCount_ = markCount_;
    return clone;
}

int32_t GBufferedInStreamDecorator::Read(GBuffer& out, int32_t n)
{
    out.SetLength(0);
    if (n <= 0)
        return -1;
    readStart_ = cursor_;
    int32_t delivered = 0;
    while (delivered < n) {
        if (cursor_ == window_.GetLength() && !FillBuffer())
            break;
        const int32_t take = std::min(n - delivered, window_.GetLength() - cursor_);
        out.Append(window_.GetBytes() + cursor_, take);
        cursor_ += take;
        delivered += take;
    }
    if (markCount_ != -1)
        markCount_ = int32_t(std::min<int64_t>(int64_t(markCount_) + delivered, std::numeric_limits<int32_t>::max()));
    return delivered > 0 ? delivered : -1;
}

void GBufferedInStreamDecorator::Reset()
{
    inner_->Reset();
    window_.SetLength(0);
    cursor_ = previousStart_ = currentStart_ = readStart_ = 0;
    markCount_ = -1;
}

int32_t GBufferedInStreamDecorator::PushBack(int32_t n)
{
    const int32_t pushed = std::max(0, std::min(n, cursor_ - PushBackFloor()));
    cursor_ -= pushed;
    if (markCount_ != -1)
        markCount_ = std::max(markCount_ - pushed, -1);
    return pushed;
}

int32_t GBufferedInStreamDecorator::Mark()
{
    markCount_ = 0;
    return 0;
}

int32_t GBufferedInStreamDecorator::ResetToMark()
{
    if (markCount_ == -1)
        return -1;
    const int32_t pushed = markCount_ > 0 ? PushBack(markCount_) : 0;
    markCount_ = -1;
    return pushed;
}

// Bytes can be pushed back as far as the start of the previous block, and always over the whole
// of the latest Read, even when that Read spanned more than two blocks; the text reader relies on
// this.
int32_t GBufferedInStreamDecorator::PushBackFloor() const
{
    return std::min(previousStart_, readStart_);
}

bool GBufferedInStreamDecorator::FillBuffer()
{
    const int32_t got = inner_->Read(refill_, bufferSize_);
    // The inner stream's count is trusted only as far as the bytes it delivered.
    const int32_t count = std::min(got, refill_.GetLength());
    if (count < 1)
        return false;
    DropBytesNoLongerNeeded();
    previousStart_ = currentStart_;
    currentStart_ = window_.GetLength();
    window_.Append(refill_.GetBytes(), count);
    return true;
}

// Called before a new block arrives: the current block becomes the previous one, so bytes before it
// (and before the running Read) can no longer be pushed back.
void GBufferedInStreamDecorator::DropBytesNoLongerNeeded()
{
    const int32_t keepFrom = std::min(currentStart_, readStart_);
    if (keepFrom == 0)
        return;
    window_.Remove(0, keepFrom);
    cursor_ -= keepFrom;
    currentStart_ -= keepFrom;
    readStart_ -= keepFrom;
    previousStart_ = std::max(0, previousStart_ - keepFrom);
}
