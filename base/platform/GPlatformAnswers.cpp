// Implements the platform's fixed answers, the sleep and the normalisation hook. The line end is
// CR alone, because the files the library writes must match what its sibling programs expect.

#include "GPlatformAnswers.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "base/core/GBuffer.h"

namespace {

enum : int32_t { kOSKindMac = 0 };
enum : int32_t { kLittleEndian = 0, kBigEndian = 1 };

// Each usleep call stays well inside the range usleep accepts.
constexpr int32_t kMaxSleepChunkMs = 500;

std::atomic<GNormalizer> normalizer{nullptr};

}  // namespace

// Files the library writes keep the line end the product's other programs expect.
bool GLineEndHasCR()
{
    return true;
}

bool GLineEndHasLF()
{
    return false;
}

int32_t GGetOSKind()
{
    return kOSKindMac;
}

int32_t GGetByteOrder()
{
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return kBigEndian;
#else
    return kLittleEndian;
#endif
}

void GGetBundleIdentifier(GBuffer& out)
{
    out = GBuffer();
}

void GSleepMilliseconds(int32_t ms)
{
    while (ms > 0) {
        const int32_t chunk = std::min(ms, kMaxSleepChunkMs);
        usleep(static_cast<useconds_t>(chunk) * 1000u);
        ms -= chunk;
    }
}

void GSetNormalizer(GNormalizer function)
{
    normalizer = function;
}

void GClearNormalizer()
{
    normalizer = nullptr;
}

GNormalizer GGetNormalizer()
{
    return normalizer;
}

bool GPathSeparatorsInit()
{
    return true;
}

void GPathSeparatorsExit()
{
}
