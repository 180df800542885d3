#include "GInStream.h"

#include <algorithm>

#include "base/core/GBuffer.h"

namespace {
// A skip reads and discards at most this many bytes at a time, which bounds its scratch buffer.
constexpr int64_t kSkipChunk = 0x100000;
}  // namespace

int64_t GInStream::Skip(int64_t n)
{
    GBuffer scratch;
    int64_t total = 0;
    while (n > 0) {
        const int32_t got = Read(scratch, int32_t(std::min(n, kSkipChunk)));
        if (got <= 0)
            break;
        n -= got;
        total += got;
    }
    return total;
}
