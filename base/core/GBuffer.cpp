// Implements GBuffer's storage and editing: owned and borrowed bytes from the pool allocator,
// construction and assignment, appending and replacing, parts and comparison. Searching, number
// texts and the hashes live in GBufferSearch.cpp, GBufferNumbers.cpp and GBufferHash.cpp.

#include "GBuffer.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "GPoolAllocator.h"
#include "base/messages/GException.h"

namespace {

const char kEmptyCString[2] = {0, 0};

char* PoolAllocate(uint32_t n)
{
    return static_cast<char*>(GPoolAllocator::GetInstance()->Allocate(n));
}

void PoolFree(char* p, uint32_t n)
{
    GPoolAllocator::GetInstance()->Free(p, n);
}

constexpr int64_t kMostCapacity = 0x7FFFFFFF;

// Whether p lies inside [begin, begin + n).
bool Inside(const void* p, const char* begin, uint32_t n)
{
    std::less<const char*> before;
    const char* c = static_cast<const char*>(p);
    return begin != nullptr && !before(c, begin) && before(c, begin + n);
}

}  // namespace

uint32_t GBufferCapacityFor(int64_t need, int64_t grown)
{
    if (need > kMostCapacity)
        throw GMemoryException();
    return uint32_t(std::min(std::max(grown, need), kMostCapacity));
}

int32_t GBuffer::CheckedLength(int64_t n)
{
    if (n > kMostLength)
        throw GMemoryException();
    return int32_t(n);
}

// ---- construction and assignment ----

GBuffer::GBuffer(const GBuffer& other)
{
    if (other.IsOwned())
        SetData(other.data_, other.length_, int32_t(other.GetCapacity()));
    else if (other.length_ > 0) {
        data_ = other.data_;
        length_ = other.length_;
        capacity_ = other.capacity_;
    }
}

GBuffer::GBuffer(GBuffer&& other) noexcept
{
    Swap(other);
}

GBuffer::GBuffer(const char* s)
{
    Assign(s);
}

GBuffer::GBuffer(const void* bytes, int32_t count)
{
    Assign(bytes, count);
}

GBuffer::GBuffer(int32_t number)
{
    SetNumber(number);
}

GBuffer::GBuffer(const GBuffer& format, double number)
{
    SetNumber(format, number);
}

GBuffer::~GBuffer()
{
    FreeOwned();
}

GBuffer& GBuffer::operator=(const GBuffer& other)
{
    if (this == &other)
        return *this;
    if (other.IsOwned())
        SetData(other.data_, other.length_, int32_t(other.GetCapacity()));
    else if (other.length_ > 0) {
        FreeOwned();
        data_ = other.data_;
        length_ = other.length_;
        capacity_ = other.capacity_ & kCapacityMask;
    } else
        length_ = 0;
    return *this;
}

GBuffer& GBuffer::operator=(GBuffer&& other) noexcept
{
    if (this != &other) {
        FreeOwned();
        data_ = nullptr;
        length_ = 0;
        capacity_ = 0;
        Swap(other);
    }
    return *this;
}

void GBuffer::Assign(const char* s)
{
    if (s == nullptr) {
        length_ = 0;
        return;
    }
    const int32_t n = CheckedLength(int64_t(std::strlen(s)));
    SetData(s, n, n + 1);
}

void GBuffer::Assign(const void* bytes, int32_t count)
{
    SetData(bytes, count, count);
}

void GBuffer::SetBorrowed(const char* s)
{
    const int32_t n = s == nullptr ? 0 : CheckedLength(int64_t(std::strlen(s)));
    if (n == 0) {
        length_ = 0;
        return;
    }
    FreeOwned();
    data_ = const_cast<char*>(s);  // never written: every change first makes the storage owned
    length_ = n;
    capacity_ = uint32_t(n) + 1;
}

void GBuffer::Swap(GBuffer& other) noexcept
{
    std::swap(data_, other.data_);
    std::swap(length_, other.length_);
    std::swap(capacity_, other.capacity_);
}

// ---- storage ----

void GBuffer::FreeOwned()
{
    if (IsOwned())
        PoolFree(data_, GetCapacity());
}

// Installs new owned storage; the old owned storage is freed, borrowed storage dropped.
void GBuffer::TakeOwned(char* storage, uint32_t capacity)
{
    FreeOwned();
    data_ = storage;
    capacity_ = capacity | kOwnedBit;
}

void GBuffer::MakeOwned()
{
    if (data_ != nullptr && !IsOwned() && length_ > 0)
        SetData(data_, length_, int32_t(GetCapacity()));
}

void GBuffer::SetData(const void* source, int32_t sourceLength, int32_t readable)
{
    if (sourceLength <= 0 || source == nullptr) {
        length_ = 0;
        return;
    }
    const int64_t need = int64_t(sourceLength) + 2;
    const size_t copy = size_t(std::clamp<int64_t>(readable, 0, need));
    if (IsOwned() && GetCapacity() >= need) {
        std::memmove(data_, source, copy);
    } else {
        // Copy before the old storage goes: the source may lie inside it.
        const uint32_t capacity = GBufferCapacityFor(need, need);
        char* storage = PoolAllocate(capacity);
        std::memcpy(storage, source, copy);
        TakeOwned(storage, capacity);
    }
    length_ = sourceLength;
}

void GBuffer::Reserve(int32_t n)
{
    if (n < 0)
        return;
    // Borrowed storage is always replaced, and never by less than its contents.
    if (IsOwned() && GetCapacity() >= int64_t(n) + 2)
        return;
    const int64_t need = int64_t(n > length_ ? n : length_) + 2;
    GrowTo(GBufferCapacityFor(need, need));
}

// New owned storage of the given capacity with the contents copied over.
void GBuffer::GrowTo(uint32_t capacity)
{
    char* storage = PoolAllocate(capacity);
    if (length_ > 0)
        std::memcpy(storage, data_, size_t(length_));
    TakeOwned(storage, capacity);
}

void GBuffer::SetLength(int32_t n)
{
    if (n < 0)
        n = 0;
    Reserve(n);
    length_ = n;
}

const char* GBuffer::GetCString() const
{
    if (data_ == nullptr)
        return kEmptyCString;
    if (!IsOwned()) {
        if (uint32_t(length_) < GetCapacity() && data_[length_] == 0)
            return data_;
        const_cast<GBuffer*>(this)->MakeOwned();
        if (!IsOwned())
            return kEmptyCString;  // borrowed and empty
    }
    data_[length_] = 0;
    data_[length_ + 1] = 0;
    return data_;
}

char* GBuffer::GetData()
{
    if (data_ == nullptr)
        return nullptr;
    if (!IsOwned()) {
        MakeOwned();
        if (!IsOwned())
            Reserve(0);  // borrowed but empty: writable storage all the same
    }
    data_[length_] = 0;
    data_[length_ + 1] = 0;
    return data_;
}

// ---- editing ----

void GBuffer::Replace(int32_t pos, int32_t count, const void* source, int32_t n)
{
    pos = pos < 0 ? 0 : (pos > length_ ? length_ : pos);
    count = count < 0 ? 0 : (count > length_ - pos ? length_ - pos : count);
    if (n < 0 || source == nullptr)
        n = 0;
    // A source inside our own storage is staged first, since the storage moves or shifts under it.
    GBuffer staged;
    if (n > 0 && Inside(source, data_, IsOwned() ? GetCapacity() : uint32_t(length_))) {
        staged.Assign(source, n);
        source = staged.data_;
    }
    const int64_t need = int64_t(length_) - count + n + 2;
    const int32_t newLength = CheckedLength(need - 2);
    const int32_t tail = length_ - pos - count;
    if (!IsOwned() || GetCapacity() < need) {
        const uint32_t capacity = GBufferCapacityFor(need, std::max<int64_t>(8, need + need / 3));
        char* storage = PoolAllocate(capacity);
        if (pos > 0)
            std::memcpy(storage, data_, size_t(pos));
        if (tail > 0)
            std::memcpy(storage + pos + n, data_ + pos + count, size_t(tail));
        TakeOwned(storage, capacity);
    } else if (tail > 0 && count != n) {
        std::memmove(data_ + pos + n, data_ + pos + count, size_t(tail));
    }
    if (n > 0)
        std::memcpy(data_ + pos, source, size_t(n));
    length_ = newLength;
}

void GBuffer::Replace(int32_t pos, int32_t count, const GBuffer& source)
{
    Replace(pos, count, source.data_, source.length_);
}

void GBuffer::Remove(int32_t pos, int32_t count)
{
    Replace(pos, count, nullptr, 0);
}

void GBuffer::Append(const void* source, int32_t n)
{
    if (n <= 0 || source == nullptr)
        return;
    const int64_t m = int64_t(length_) + n + 2;
    if (!IsOwned() || GetCapacity() < m) {
        const uint32_t capacity = GBufferCapacityFor(m, std::max<int64_t>(8, m + m / 3));
        char* storage = PoolAllocate(capacity);
        if (length_ > 0)
            std::memcpy(storage, data_, size_t(length_));
        // The source may be our own old storage: copy it before that is freed.
        std::memcpy(storage + length_, source, size_t(n));
        TakeOwned(storage, capacity);
    } else {
        std::memmove(data_ + length_, source, size_t(n));
    }
    length_ += n;
}

void GBuffer::Append(const GBuffer& source)
{
    Append(source.data_, source.length_);
}

void GBuffer::Append(const char* s)
{
    if (s != nullptr)
        Append(s, CheckedLength(int64_t(std::strlen(s))));
}

void GBuffer::AppendGrowing(char byte)
{
    const int64_t length = length_;
    GrowTo(GBufferCapacityFor(length + 3, std::max<int64_t>(8, length + (length + 1) / 3 + 1) + 2));
    data_[length_++] = byte;
}

void GBuffer::AppendUTF16(int32_t unit)
{
    const int64_t length = length_;
    if (!IsOwned() || GetCapacity() < length + 4)
        GrowTo(GBufferCapacityFor(length + 4, std::max<int64_t>(8, length + (length + 2) / 3 + 2) + 2));
    const uint16_t u = uint16_t(unit);
    std::memcpy(data_ + length_, &u, 2);
    length_ += 2;
}

bool GBuffer::ReplaceAll(int32_t start, const GBuffer& find, const GBuffer& replacement)
{
    if (find.length_ == 0)
        return false;  // an empty pattern would match everywhere, for ever
    // Arguments that are this very buffer must not change while we edit it.
    GBuffer findCopy, replacementCopy;
    const GBuffer* pattern = &find;
    const GBuffer* insert = &replacement;
    if (pattern == this) {
        findCopy.Assign(data_, length_);
        pattern = &findCopy;
    }
    if (insert == this) {
        replacementCopy.Assign(data_, length_);
        insert = &replacementCopy;
    }
    bool replaced = false;
    for (int32_t at = Find(*pattern, start, false); at >= 0; at = Find(*pattern, at + insert->length_, false)) {
        Replace(at, pattern->length_, *insert);
        replaced = true;
    }
    return replaced;
}

bool GBuffer::ReplaceChar(int32_t start, char from, char to)
{
    int32_t at = Find(from, start);
    if (at < 0)
        return false;
    MakeOwned();
    for (; at >= 0; at = Find(from, at + 1))
        data_[at] = to;
    return true;
}

GBuffer operator+(const GBuffer& a, const GBuffer& b)
{
    GBuffer sum(a);
    sum.Append(b);
    return sum;
}

// ---- parts, comparison, values ----

GBuffer GBuffer::Substring(int32_t pos, int32_t count) const
{
    GBuffer part;
    SubstringTo(part, pos, count);
    return part;
}

void GBuffer::SubstringTo(GBuffer& out, int32_t pos, int32_t count) const
{
    pos = std::max<int32_t>(pos, 0);
    if (pos > length_) {
        out.length_ = 0;
        return;
    }
    if (count < 0 || count > length_ - pos)
        count = length_ - pos;
    // Also right when out is this buffer: SetData moves overlapping bytes.
    out.SetData(data_ + pos, count, count);
}

bool operator==(const GBuffer& a, const GBuffer& b)
{
    return a.GetLength() == b.GetLength() &&
           (a.GetLength() == 0 || std::memcmp(a.GetBytes(), b.GetBytes(), size_t(a.GetLength())) == 0);
}

bool operator!=(const GBuffer& a, const GBuffer& b)
{
    return !(a == b);
}
