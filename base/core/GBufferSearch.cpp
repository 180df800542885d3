// Implements GBuffer's searching: bytes and byte patterns, UTF-16 units, and sets of either, each
// from a start or backwards from an end.

#include "GBuffer.h"

#include <cstring>

namespace {

uint16_t UnitAt(const char* data, int32_t index)
{
    uint16_t unit;
    std::memcpy(&unit, data + 2 * size_t(index), 2);
    return unit;
}

bool UnitInSet(uint16_t unit, const uint16_t* set, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        if (set[i] == unit)
            return true;
    }
    return false;
}

// Which of the 256 byte values are in a set.
struct ByteSet {
    bool has[256] = {};
    ByteSet(const char* set, int32_t n)
    {
        for (int32_t i = 0; i < n; ++i)
            has[static_cast<unsigned char>(set[i])] = true;
    }
    bool Contains(char c) const { return has[static_cast<unsigned char>(c)]; }
};

int32_t ClampStart(int32_t start)
{
    return start < 0 ? 0 : start;
}

}  // namespace

// ---- searching ----

int32_t GBuffer::Find(const GBuffer& pattern, int32_t start, bool wide) const
{
    const int32_t p = pattern.length_;
    if (p == 0)
        return 0;
    if (length_ == 0 || p > length_)
        return -1;
    start = ClampStart(start);
    const char* pat = pattern.data_;
    if (!wide) {
        const int32_t last = length_ - p;
        for (int32_t i = start; i <= last; ++i) {
            const void* hit = std::memchr(data_ + i, pat[0], size_t(last - i + 1));
            if (hit == nullptr)
                return -1;
            i = int32_t(static_cast<const char*>(hit) - data_);
            if (std::memcmp(data_ + i, pat, size_t(p)) == 0)
                return i;
        }
        return -1;
    }
    // Wide: candidates are whole units; a short pattern is its first unit (an odd byte padded with 0).
    int32_t last = (length_ - p) / 2;
    if (p < 4) {
        const uint16_t first = p >= 2 ? UnitAt(pat, 0) : uint16_t(static_cast<unsigned char>(pat[0]));
        const int32_t lastUnit = length_ / 2 - 1;
        if (last > lastUnit)
            last = lastUnit;
        for (int32_t i = start; i <= last; ++i) {
            if (UnitAt(data_, i) == first)
                return i;
        }
        return -1;
    }
    for (int32_t i = start; i <= last; ++i) {
        if (std::memcmp(data_ + 2 * size_t(i), pat, size_t(p)) == 0)
            return i;
    }
    return -1;
}

int32_t GBuffer::Find(char c, int32_t start) const
{
    start = ClampStart(start);
    if (start >= length_)
        return -1;
    const void* hit = std::memchr(data_ + start, c, size_t(length_ - start));
    return hit == nullptr ? -1 : int32_t(static_cast<const char*>(hit) - data_);
}

int32_t GBuffer::FindUnit(int32_t unit, int32_t start) const
{
    const int32_t units = length_ / 2;
    for (int32_t i = ClampStart(start); i < units; ++i) {
        if (UnitAt(data_, i) == uint16_t(unit))
            return i;
    }
    return -1;
}

int32_t GBuffer::FindLast(char c, int32_t end) const
{
    for (int32_t i = end < length_ ? end : length_ - 1; i >= 0; --i) {
        if (data_[i] == c)
            return i;
    }
    return -1;
}

int32_t GBuffer::FindLastUnit(int32_t unit, int32_t end) const
{
    const int32_t units = length_ / 2;
    for (int32_t i = end < units ? end : units - 1; i >= 0; --i) {
        if (UnitAt(data_, i) == uint16_t(unit))
            return i;
    }
    return -1;
}

int32_t GBuffer::FindFirstOf(const char* set, int32_t n, int32_t start) const
{
    start = ClampStart(start);
    if (n < 1 || set == nullptr || start >= length_)
        return -1;
    const ByteSet bytes(set, n);
    for (int32_t i = start; i < length_; ++i) {
        if (bytes.Contains(data_[i]))
            return i;
    }
    return -1;
}

int32_t GBuffer::FindFirstOfUnits(const uint16_t* set, int32_t n, int32_t start) const
{
    const int32_t units = length_ / 2;
    if (n < 1 || set == nullptr)
        return -1;
    for (int32_t i = ClampStart(start); i < units; ++i) {
        if (UnitInSet(UnitAt(data_, i), set, n))
            return i;
    }
    return -1;
}

int32_t GBuffer::FindFirstNotOf(const char* set, int32_t n, int32_t start) const
{
    start = ClampStart(start);
    if (start >= length_)
        return -1;
    if (n < 1 || set == nullptr)
        return start;
    const ByteSet bytes(set, n);
    for (int32_t i = start; i < length_; ++i) {
        if (!bytes.Contains(data_[i]))
            return i;
    }
    return -1;
}

int32_t GBuffer::FindFirstNotOfUnits(const uint16_t* set, int32_t n, int32_t start) const
{
    const int32_t units = length_ / 2;
    start = ClampStart(start);
    if (start >= units)
        return -1;
    if (n < 1 || set == nullptr)
        return start;
    for (int32_t i = start; i < units; ++i) {
        if (!UnitInSet(UnitAt(data_, i), set, n))
            return i;
    }
    return -1;
}
