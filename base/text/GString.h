// Declares GString, the library's text, and the shared empty text. A text keeps the bytes and
// the encoding it arrived in and is converted only when it must be.

#pragma once

#include <cstdint>

#include "base/core/GBuffer.h"

class GEncoding;
template <class T>
class GTable;

// Text: its bytes in the encoding they arrived in, converted lazily. Comparison, hashing and joining
// across encodings go through normalised UTF-16; positions and counts are UTF-16 units.
// A null encoding is the null text (no bytes).
class GString {
public:
    // keepEncoding true keeps the bytes and runs the encoding's Normalize; false decodes to UTF-16 at once.
    GString() = default;
    GString(const GBuffer& bytes, GEncoding* encoding, bool keepEncoding);
    GString(const void* bytes, int32_t count, GEncoding* encoding, bool keepEncoding);
    GString(const char* text, GEncoding* encoding, bool keepEncoding);  // length by the encoding's measure
    GString(const char* ascii);                                         // ASCII bytes as they are
    explicit GString(int32_t number);                                   // decimal, ASCII
    explicit GString(int64_t number);                                   // decimal, ASCII
    GString(const GString& other);
    GString(GString&& other) noexcept;
    ~GString();

    GString& operator=(const GString& other);
    GString& operator=(GString&& other) noexcept;
    void Set(const char* text, GEncoding* encoding, bool keepEncoding);
    void Set(const GBuffer& bytes, GEncoding* encoding, bool keepEncoding);
    void Set(const void* bytes, int32_t count, GEncoding* encoding, bool keepEncoding);
    void Set(int32_t number);
    void SetNumber(int32_t decimals, double value);  // at most that many decimals, ASCII
    void Clear();                                    // the null text

    bool IsEmpty() const { return bytes_.IsEmpty(); }
    GEncoding* GetEncoding() const { return encoding_; }
    const GBuffer& GetBuffer() const { return bytes_; }
    GBuffer& GetBuffer() { return bytes_; }  // for encodings that post-process their own text

    // The text's bytes in `target`; returns the conversion result (1, 2, 4 and their ORs).
    int ConvertTo(GBuffer& out, GEncoding* target) const;
    GBuffer ToBuffer(GEncoding* target) const;
    void ConvertToUnicode();  // in place: normalised UTF-16 in the Unicode encoding
    int32_t ToInt() const;    // leading decimal number, saturated to 32 bits; 0 when none
    int64_t ToInt64() const;  // leading decimal number, saturated to 64 bits; 0 when none
    uint32_t Hash() const;    // equal texts hash alike across encodings

    // Position operations turn the receiver into UTF-16 first.
    int32_t Find(uint16_t unit, int32_t start);
    int32_t FindLast(uint16_t unit, int32_t end);
    int32_t Find(const GString& pattern, int32_t start);
    GString Substring(int32_t pos, int32_t count);  // count -1: the rest
    void Insert(int32_t pos, const GString& text);  // pos clamped to 0..length
    void Insert(int32_t pos, uint16_t unit);        // nothing when pos is outside 0..length
    void Remove(int32_t pos, int32_t count);        // clamped to the text; count -1: the rest
    bool ReplaceAll(int32_t start, const GString& find, const GString& replacement);
    bool ReplaceChar(int32_t start, uint16_t from, uint16_t to);
    void ToLower();  // unit by unit, independent of the process locale
    void ToUpper();

    GString& Append(const GString& other);
    GString operator+(const GString& other) const;
    // Replaces "%1".."%9" by the numbered argument and "%s" by the next one; null arguments are empty.
    GString& Format(const GTable<GString*>& arguments);
    GString& Format(const GString& argument);

private:
    void Adopt(GEncoding* encoding);  // retains the new encoding, then releases the old
    void PostStep(bool keepEncoding);
    int32_t UnitCount() const { return bytes_.GetLength() / 2; }

    GBuffer bytes_;
    GEncoding* encoding_ = nullptr;
};

bool operator==(const GString& a, const GString& b);
bool operator!=(const GString& a, const GString& b);

// Whether bytes read from a text stream form clean text in the encoding (always true for encodings
// whose decoding is not checked: Standard, MacExpert, platform encodings).
bool GIsDecodable(const GBuffer& bytes, GEncoding* encoding);
// The two halves of GIsDecodable, for readers that check many texts of one encoding: whether the
// encoding's decoding is checked at all (ask once), and whether bytes decode cleanly in such an encoding.
bool GIsDecodingChecked(GEncoding* encoding);
bool GIsCleanText(const void* bytes, int32_t count, GEncoding* checkedEncoding);

// The shared null text that lookups return when they have nothing.
extern const GString GEmptyString;
