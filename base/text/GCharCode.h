#pragma once

#include <cstdint>

class GBuffer;

// One character code as a short byte string, most significant byte first, as it travels
// between encodings (1 byte for single-byte sets, one UTF-16 unit, a UTF-8 sequence ...).
class GCharCode {
public:
    static constexpr int kMaxLength = 255;

    GCharCode() = default;
    GCharCode(const GCharCode& other);
    GCharCode& operator=(const GCharCode& other);
    ~GCharCode();

    void Clear();
    void SetByte(int byte);                   // the low 8 bits
    void SetUnit(int unit);                   // the low 16 bits, big-endian
    void SetValue(uint32_t value, int n);     // n = 0..4 bytes big-endian; other n: unchanged
    void SetBytes(const void* bytes, int n);  // n outside 0..255 (or null bytes): empty cell
    void SetBytes(const GBuffer& bytes);
    void SetFromUTF16(const GBuffer& utf16);  // host-order units, stored big-endian

    bool IsEmpty() const { return length_ == 0; }
    int GetLength() const { return length_; }
    const uint8_t* GetBytes() const;
    void CopyTo(GBuffer& out) const;   // the bytes as they are
    void ToUTF16(GBuffer& out) const;  // the bytes read as host-order UTF-16 units
    uint32_t GetValue() const;         // 1..4 bytes big-endian; 0 otherwise

    bool operator==(const GCharCode& other) const;
    bool operator!=(const GCharCode& other) const { return !(*this == other); }

private:
    static constexpr int kInlineSize = 15;

    bool IsLong() const { return length_ > kInlineSize; }
    uint8_t* LongStorage() const;
    uint8_t* Prepare(int n);  // empties the cell and makes room for n bytes

    uint8_t bytes_[kInlineSize] = {};  // the code, or the pointer to pool storage when long
    uint8_t length_ = 0;
};
