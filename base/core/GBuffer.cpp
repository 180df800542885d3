#include "GBuffer.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

#include "GByteHelpers.h"
#include "GPoolAllocator.h"

namespace {

const char kEmptyCString[2] = {0, 0};

GBufferHashKind gHashKind = GBufferHashKind::Murmur2;

char* PoolAllocate(uint32_t n)
{
    return static_cast<char*>(GPoolAllocator::GetInstance()->Allocate(n));
}

void PoolFree(char* p, uint32_t n)
{
    GPoolAllocator::GetInstance()->Free(p, n);
}

int32_t AtLeast8(int32_t n)
{
    return n < 8 ? 8 : n;
}

// Whether p lies inside [begin, begin + n).
bool Inside(const void* p, const char* begin, uint32_t n)
{
    std::less<const char*> before;
    const char* c = static_cast<const char*>(p);
    return begin != nullptr && !before(c, begin) && before(c, begin + n);
}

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

// Removes trailing zeros of the fraction and then a bare point; an exponent after the fraction stays.
void StripFractionZeros(char* text, size_t& length)
{
    char* point = static_cast<char*>(std::memchr(text, '.', length));
    if (point == nullptr)
        return;
    size_t fractionEnd = size_t(point - text) + 1;
    while (fractionEnd < length && text[fractionEnd] >= '0' && text[fractionEnd] <= '9')
        ++fractionEnd;
    size_t keep = fractionEnd;
    while (keep > size_t(point - text) + 1 && text[keep - 1] == '0')
        --keep;
    if (keep == size_t(point - text) + 1)
        --keep;  // the point itself
    std::memmove(text + keep, text + fractionEnd, length - fractionEnd);
    length -= fractionEnd - keep;
}

// A format holding exactly one floating conversion (flags, width, precision, f/e/g/a) and "%%".
bool IsSingleDoubleFormat(const char* format)
{
    int conversions = 0;
    for (const char* p = format; *p != 0; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        while (*p != 0 && std::strchr("-+ #0", *p) != nullptr)
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        if (*p == 'l')
            ++p;  // no effect on a double
        if (*p == 0 || std::strchr("fFeEgGaA", *p) == nullptr)
            return false;
        ++conversions;
    }
    return conversions == 1;
}

double ClampToFinite(double x)
{
    const double largest = std::numeric_limits<double>::max();
    if (x > largest)
        return largest;
    if (x < -largest)
        return -largest;
    return x;
}

// "%d" / "%lld" without the cost of printf; returns the length written (at most 20).
int WriteDecimal(int64_t number, char* out)
{
    char digits[20];
    int n = 0;
    uint64_t magnitude = number < 0 ? 0 - uint64_t(number) : uint64_t(number);
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    int length = 0;
    if (number < 0)
        out[length++] = '-';
    while (n > 0)
        out[length++] = digits[--n];
    return length;
}

// Decimal digits of a non-negative integral double, every digit even beyond 2^63.
size_t WriteIntegerDigits(double integral, char* out)
{
    if (integral < 9223372036854775808.0)
        return size_t(WriteDecimal(static_cast<int64_t>(integral), out));
    int digits = 1;
    while (integral / std::pow(10.0, digits) >= 1.0)
        ++digits;
    for (int j = digits - 1, i = 0; j >= 0; --j, ++i)
        out[i] = char('0' + int(std::floor(std::fmod(integral / std::pow(10.0, j), 10.0))));
    return size_t(digits);
}

}  // namespace

// ---- hashes ----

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

GBuffer::GBuffer(int64_t number)
{
    char text[24];
    const int n = WriteDecimal(number, text);
    SetData(text, n, n);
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
    const size_t n = std::strlen(s);
    SetData(s, int32_t(n), int32_t(n + 1));
}

void GBuffer::Assign(const void* bytes, int32_t count)
{
    SetData(bytes, count, count);
}

void GBuffer::SetBorrowed(const char* s)
{
    const size_t n = s == nullptr ? 0 : std::strlen(s);
    if (n == 0) {
        length_ = 0;
        return;
    }
    FreeOwned();
    data_ = const_cast<char*>(s);  // never written: every change first makes the storage owned
    length_ = int32_t(n);
    capacity_ = uint32_t(n + 1);
}

void GBuffer::SetNumber(int32_t number)
{
    char text[24];
    const int n = WriteDecimal(number, text);
    SetData(text, n, n);
}

void GBuffer::SetNumber(const GBuffer& format, double number)
{
    const char* f = format.GetCString();
    const double x = ClampToFinite(number);
    if (!IsSingleDoubleFormat(f)) {
        length_ = 0;  // a format that is not for one double would read arguments that are not there
        return;
    }
    char small[512];
    int needed = std::snprintf(small, sizeof small, f, x);
    if (needed < 0) {
        length_ = 0;
        return;
    }
    char* text = small;
    char* large = nullptr;
    if (size_t(needed) >= sizeof small) {
        large = new char[size_t(needed) + 1];
        std::snprintf(large, size_t(needed) + 1, f, x);
        text = large;
    }
    size_t length = size_t(needed);
    StripFractionZeros(text, length);
    SetData(text, int32_t(length), int32_t(length));
    delete[] large;
}

void GBuffer::SetNumber(int32_t decimals, double number)
{
    const double x = ClampToFinite(number);
    if (std::isnan(x)) {
        Assign(std::signbit(x) ? "-nan" : "nan");
        return;
    }
    const int d = (decimals >= 0 && decimals <= 16) ? decimals : 16;
    const double scale = std::pow(10.0, d);
    double integral = 0;
    const double fraction = std::modf(std::fabs(x), &integral);
    double f = std::floor(fraction * scale + 0.5);
    if (f >= scale) {
        f = std::floor(f - scale);
        integral += 1;
    }
    int k = 0;
    if (f != 0 && decimals != 0) {
        k = d;
        while (k > 0 && std::floor(std::fmod(f, 10.0)) == 0) {
            f = std::floor(f / 10.0);
            --k;
        }
    }
    // Sign, up to 309 integer digits, point, up to 16 fraction digits.
    char text[352];
    size_t n = 0;
    if (x < 0 && !(integral == 0 && f == 0))
        text[n++] = '-';
    n += WriteIntegerDigits(integral, text + n);
    text[n++] = '.';
    if (k > 0)
        n += size_t(std::snprintf(text + n, sizeof text - n, "%0*lld", k, static_cast<long long>(f)));
    StripFractionZeros(text, n);
    SetData(text, int32_t(n), int32_t(n));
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
    const uint32_t need = uint32_t(sourceLength) + 2;
    const size_t copy = readable < 0 ? 0 : (uint32_t(readable) < need ? uint32_t(readable) : need);
    if (IsOwned() && GetCapacity() >= need) {
        std::memmove(data_, source, copy);
    } else {
        // Copy before the old storage goes: the source may lie inside it.
        char* storage = PoolAllocate(need);
        std::memcpy(storage, source, copy);
        TakeOwned(storage, need);
    }
    length_ = sourceLength;
}

void GBuffer::Reserve(int32_t n)
{
    if (n < 0)
        return;
    // Borrowed storage is always replaced, and never by less than its contents.
    if (IsOwned() && GetCapacity() >= uint32_t(n) + 2)
        return;
    const uint32_t capacity = uint32_t(n > length_ ? n : length_) + 2;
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
    const int32_t newLength = length_ - count + n;
    const int32_t tail = length_ - pos - count;
    const uint32_t need = uint32_t(newLength) + 2;
    if (!IsOwned() || GetCapacity() < need) {
        const uint32_t capacity = uint32_t(AtLeast8(int32_t(need + need / 3)));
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
    const int32_t m = length_ + n + 2;
    if (!IsOwned() || GetCapacity() < uint32_t(m)) {
        const uint32_t capacity = uint32_t(AtLeast8(m + m / 3));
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
        Append(s, int32_t(std::strlen(s)));
}

void GBuffer::AppendGrowing(char byte)
{
    Reserve(AtLeast8(length_ + (length_ + 1) / 3 + 1));
    data_[length_++] = byte;
}

void GBuffer::AppendUTF16(int32_t unit)
{
    if (!IsOwned() || GetCapacity() < uint32_t(length_) + 4) {
        const int32_t r = AtLeast8(length_ + (length_ + 2) / 3 + 2);
        Reserve(r);
    }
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
    for (int32_t at = Find(*pattern, start, false); at >= 0;
         at = Find(*pattern, at + insert->length_, false)) {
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

// ---- parts, comparison, values ----

GBuffer GBuffer::Substring(int32_t pos, int32_t count) const
{
    GBuffer part;
    SubstringTo(part, pos, count);
    return part;
}

void GBuffer::SubstringTo(GBuffer& out, int32_t pos, int32_t count) const
{
    pos = ClampStart(pos);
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

uint32_t GBuffer::Hash() const
{
    return gHashKind == GBufferHashKind::RotateXor ? GRotateXorHash(data_, length_)
                                                    : GMurmurHash2(data_, length_);
}

long GBuffer::ToLong() const
{
    // strtol rather than atol: same value in range, clamped instead of undefined beyond it.
    return std::strtol(GetCString(), nullptr, 10);
}

int64_t GBuffer::ToInt64() const
{
    const char* p = GetCString();
    while (GIsWhitespace(*p))
        ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    // Accumulated unsigned and held at the limits, so a long digit run cannot overflow.
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const unsigned digit = unsigned(*p - '0');
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    if (!negative)
        return int64_t(value);
    return value == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(value);
}
