// Implements the two byte hashes GBuffer keys can be placed with (MurmurHash2 and the agent's
// rotate-and-xor hash) and the process-wide choice between them.

#include "GBuffer.h"

#include <cstring>

namespace {

GBufferHashKind gHashKind = GBufferHashKind::Murmur2;

}  // namespace

uint32_t GMurmurHash2(const void* data, int32_t length)
{
    const uint32_t m = 0x5BD1E995u;
    const int r = 24;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    uint32_t n = length > 0 ? uint32_t(length) : 0;
    uint32_t h = 0u ^ n;
    for (; n >= 4; n -= 4, bytes += 4) {
        uint32_t k;
        std::memcpy(&k, bytes, 4);
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
    }
    switch (n) {
    case 3:
        h ^= uint32_t(bytes[2]) << 16;
        [[fallthrough]];
    case 2:
        h ^= uint32_t(bytes[1]) << 8;
        [[fallthrough]];
    case 1:
        h ^= uint32_t(bytes[0]);
        h *= m;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

uint32_t GRotateXorHash(const void* data, int32_t length)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    uint32_t h = length > 0 ? uint32_t(length) : 0;
    for (int32_t i = 0; i < length; ++i)
        h = ((h << 4) | (h >> 28)) ^ bytes[i];
    return h;
}

void GSetBufferHashKind(GBufferHashKind kind)
{
    gHashKind = kind;
}

GBufferHashKind GGetBufferHashKind()
{
    return gHashKind;
}

uint32_t GBuffer::Hash() const
{
    return gHashKind == GBufferHashKind::RotateXor ? GRotateXorHash(data_, length_) : GMurmurHash2(data_, length_);
}
