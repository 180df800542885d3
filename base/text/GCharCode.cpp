// Implements GCharCode. Codes of up to 15 bytes are stored inline; longer ones live in pool
// storage whose pointer takes the inline bytes' place.

#include "GCharCode.h"

#include <cstring>

#include "base/core/GBuffer.h"
#include "base/core/GPoolAllocator.h"

namespace {

constexpr bool kLittleEndianHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Writes `n` bytes, host-order UTF-16 units turned big-endian (or back: the swap is its own inverse).
void CopySwappingUnits(uint8_t* to, const uint8_t* from, int n)
{
    std::memcpy(to, from, size_t(n));
    if (!kLittleEndianHost)
        return;
    for (int i = 0; i + 1 < n; i += 2) {
        to[i] = from[i + 1];
        to[i + 1] = from[i];
    }
}

}  // namespace

GCharCode::GCharCode(const GCharCode& other)
{
    if (other.length_ != 0)
        std::memcpy(Prepare(other.length_), other.GetBytes(), other.length_);
}

GCharCode& GCharCode::operator=(const GCharCode& other)
{
    if (this != &other) {
        if (other.length_ == 0)
            Clear();
        else
            std::memcpy(Prepare(other.length_), other.GetBytes(), other.length_);
    }
    return *this;
}

GCharCode::~GCharCode()
{
    Clear();
}

uint8_t* GCharCode::LongStorage() const
{
    uint8_t* storage;
    std::memcpy(&storage, bytes_, sizeof storage);
    return storage;
}

void GCharCode::Clear()
{
    if (IsLong())
        GPoolAllocator::GetInstance()->Free(LongStorage(), length_);
    length_ = 0;
}

uint8_t* GCharCode::Prepare(int n)
{
    if (n == length_)
        return IsLong() ? LongStorage() : bytes_;
    Clear();
    if (n <= kInlineSize) {
        length_ = uint8_t(n);
        return bytes_;
    }
    auto* storage = static_cast<uint8_t*>(GPoolAllocator::GetInstance()->Allocate(size_t(n)));
    std::memcpy(bytes_, &storage, sizeof storage);
    length_ = uint8_t(n);
    return storage;
}

void GCharCode::SetByte(int byte)
{
    SetValue(uint32_t(byte), 1);
}

void GCharCode::SetUnit(int unit)
{
    SetValue(uint32_t(unit), 2);
}

void GCharCode::SetValue(uint32_t value, int n)
{
    if (n < 0 || n > 4)
        return;
    if (n == 0) {
        Clear();
        return;
    }
    uint8_t* to = Prepare(n);
    for (int i = n - 1; i >= 0; --i, value >>= 8)
        to[i] = uint8_t(value);
}

// More than the length byte can count is refused rather than cut short.
void GCharCode::SetBytes(const void* bytes, int n)
{
    if (bytes == nullptr || n <= 0 || n > kMaxLength) {
        Clear();
        return;
    }
    // The source may be this cell's own storage.
    uint8_t copy[kMaxLength];
    std::memcpy(copy, bytes, size_t(n));
    std::memcpy(Prepare(n), copy, size_t(n));
}

void GCharCode::SetBytes(const GBuffer& bytes)
{
    SetBytes(bytes.GetBytes(), bytes.GetLength());
}

void GCharCode::SetFromUTF16(const GBuffer& utf16)
{
    const int n = utf16.GetLength();
    if (n <= 0 || n > kMaxLength) {
        Clear();
        return;
    }
    uint8_t copy[kMaxLength];
    CopySwappingUnits(copy, reinterpret_cast<const uint8_t*>(utf16.GetBytes()), n);
    std::memcpy(Prepare(n), copy, size_t(n));
}

const uint8_t* GCharCode::GetBytes() const
{
    return IsLong() ? LongStorage() : bytes_;
}

void GCharCode::CopyTo(GBuffer& out) const
{
    out.Assign(GetBytes(), length_);
}

void GCharCode::ToUTF16(GBuffer& out) const
{
    out.SetLength(length_);
    if (length_ != 0)
        CopySwappingUnits(reinterpret_cast<uint8_t*>(out.GetData()), GetBytes(), length_);
}

uint32_t GCharCode::GetValue() const
{
    if (length_ == 0 || length_ > 4)
        return 0;
    uint32_t value = 0;
    for (int i = 0; i < length_; ++i)
        value = (value << 8) | bytes_[i];
    return value;
}

bool GCharCode::operator==(const GCharCode& other) const
{
    return length_ == other.length_ && std::memcmp(GetBytes(), other.GetBytes(), length_) == 0;
}
