// Declares GBuffer, the byte string used throughout the library. Its code is split by concern
// over GBuffer.cpp, GBufferSearch.cpp, GBufferNumbers.cpp and GBufferHash.cpp.

#pragma once

#include <cstdint>

// The library's byte string: owned pool storage (always 2 spare bytes after the contents)
// or borrowed storage it only points to and never writes or frees.
class GBuffer {
public:
    // The most content bytes a buffer holds: its owned storage (contents and the two spare bytes)
    // must fit the 31 bits of the capacity.
    static constexpr int32_t kMostLength = 0x7FFFFFFF - 2;
    // n as a buffer length; GMemoryException when no buffer can hold n bytes.
    static int32_t CheckedLength(int64_t n);

    GBuffer() = default;
    GBuffer(const GBuffer& other);
    GBuffer(GBuffer&& other) noexcept;
    GBuffer(const char* s);  // owned copy; null gives an empty buffer
    GBuffer(const void* bytes, int32_t count);
    explicit GBuffer(int32_t number);  // "%d"
    explicit GBuffer(int64_t number);  // "%lld"
    GBuffer(const GBuffer& format, double number);
    ~GBuffer();

    GBuffer& operator=(const GBuffer& other);
    GBuffer& operator=(GBuffer&& other) noexcept;
    void Assign(const char* s);
    void Assign(const void* bytes, int32_t count);
    void SetBorrowed(const char* s);  // points at s, which must outlive every copy
    void SetNumber(int32_t number);
    void SetNumber(const GBuffer& format, double number);  // printf format of one floating conversion
    void SetNumber(int32_t decimals, double number);       // at most that many decimals (0..16)
    void Swap(GBuffer& other) noexcept;

    // Storage.
    void SetData(const void* source, int32_t sourceLength, int32_t readable);
    void Reserve(int32_t n);
    void SetLength(int32_t n);                      // new bytes are not initialised
    const char* GetCString() const;                 // zero-terminated view; may first copy borrowed bytes
    char* GetData();                                // writable, owned, zero-terminated; null without storage
    const char* GetBytes() const { return data_; }  // raw view, no terminator guaranteed
    int32_t GetLength() const { return length_; }
    uint32_t GetCapacity() const { return capacity_ & kCapacityMask; }
    bool IsOwned() const { return (capacity_ & kOwnedBit) != 0; }
    bool IsEmpty() const { return length_ == 0; }

    // Editing (every change first makes the storage owned).
    void Replace(int32_t pos, int32_t count, const void* source, int32_t n);
    void Replace(int32_t pos, int32_t count, const GBuffer& source);
    void Remove(int32_t pos, int32_t count);
    void Append(const void* source, int32_t n);
    void Append(const GBuffer& source);
    void Append(const char* s);  // without the terminator
    void Append(char byte)
    {
        if (IsOwned() && GetCapacity() >= uint32_t(length_) + 3)
            data_[length_++] = byte;
        else
            AppendGrowing(byte);
    }
    void AppendUTF16(int32_t unit);  // one 16-bit unit, host byte order
    bool ReplaceAll(int32_t start, const GBuffer& find, const GBuffer& replacement);
    bool ReplaceChar(int32_t start, char from, char to);

    // Searches: byte positions (units for the ...Unit(s) forms and wide mode); -1 when not found.
    int32_t Find(const GBuffer& pattern, int32_t start = 0, bool wide = false) const;
    int32_t Find(char c, int32_t start = 0) const;
    int32_t FindUnit(int32_t unit, int32_t start = 0) const;
    int32_t FindLast(char c, int32_t end) const;
    int32_t FindLastUnit(int32_t unit, int32_t end) const;
    int32_t FindFirstOf(const char* set, int32_t n, int32_t start = 0) const;
    int32_t FindFirstOfUnits(const uint16_t* set, int32_t n, int32_t start = 0) const;
    int32_t FindFirstNotOf(const char* set, int32_t n, int32_t start = 0) const;
    int32_t FindFirstNotOfUnits(const uint16_t* set, int32_t n, int32_t start = 0) const;

    // Parts, comparison, values.
    GBuffer Substring(int32_t pos, int32_t count = -1) const;
    void SubstringTo(GBuffer& out, int32_t pos, int32_t count = -1) const;
    uint32_t Hash() const;  // by the process's hash kind (see GSetBufferHashKind)
    long ToLong() const;
    int64_t ToInt64() const;

private:
    static constexpr uint32_t kOwnedBit = 0x80000000u;
    static constexpr uint32_t kCapacityMask = 0x7FFFFFFFu;

    void AppendGrowing(char byte);
    void GrowTo(uint32_t capacity);
    void MakeOwned();
    void TakeOwned(char* storage, uint32_t capacity);
    void FreeOwned();

    // Mutable: GetCString may move borrowed bytes into owned storage without changing the contents.
    mutable char* data_ = nullptr;
    mutable int32_t length_ = 0;
    mutable uint32_t capacity_ = 0;
};

// The owned capacity for storage that must hold `need` bytes and would grow to `grown`: grown (never
// less than need), cut to the largest capacity a buffer has. GMemoryException when need itself is beyond it,
// so that no size ever wraps.
uint32_t GBufferCapacityFor(int64_t need, int64_t grown);

bool operator==(const GBuffer& a, const GBuffer& b);
bool operator!=(const GBuffer& a, const GBuffer& b);
GBuffer operator+(const GBuffer& a, const GBuffer& b);

// Name and value, the element of name-and-value lists.
struct GBufferPair {
    GBuffer first;
    GBuffer second;
};

// The two hashes of byte strings. The data-root move tool's build of the library uses MurmurHash2,
// the usage agent's build the rotate-xor hash; they only decide where keys sit in hash tables.
uint32_t GMurmurHash2(const void* data, int32_t length);    // seed 0
uint32_t GRotateXorHash(const void* data, int32_t length);  // h = length; h = rotl(h, 4) ^ byte

enum class GBufferHashKind { Murmur2, RotateXor };
// Chooses the hash GBuffer::Hash uses; set once at program start, before any hash table exists.
void GSetBufferHashKind(GBufferHashKind kind);
GBufferHashKind GGetBufferHashKind();
