// Implements the in-memory streams tests read from and write to.
#include "MemoryStreams.h"

#include <algorithm>
#include <stdexcept>

#include "base/core/GBuffer.h"

namespace test_support {

MemoryInStream::MemoryInStream(std::string bytes, std::vector<int32_t> pattern)
    : bytes_(std::move(bytes)), pattern_(std::move(pattern))
{
}

int32_t MemoryInStream::Read(GBuffer& out, int32_t n)
{
    out.SetLength(0);
    int32_t count = int32_t(std::min<int64_t>(n, int64_t(bytes_.size() - position_)));
    if (!pattern_.empty())
        count = std::min(count, pattern_[reads_++ % pattern_.size()]);
    if (count <= 0)
        return -1;
    out.Append(bytes_.data() + position_, count);
    position_ += size_t(count);
    return count;
}

int32_t MemoryOutStream::Write(const GBuffer& data)
{
    if (failFromWrite_ >= 0 && writes_++ >= failFromWrite_)
        throw std::runtime_error("disk full");
    record_.bytes.append(data.GetBytes() ? data.GetBytes() : "", size_t(data.GetLength()));
    return data.GetLength();
}

}  // namespace test_support
