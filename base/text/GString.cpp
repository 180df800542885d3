// Implements GString: setting, conversion, numbers, hashing and comparison. Comparisons and hashes
// go through normalised UTF-16, so equal texts in different encodings compare and hash alike.

#include "GString.h"

#include <unicode/uchar.h>

#include <climits>
#include <cstring>
#include <utility>

#include "GASCIIEncoding.h"
#include "GEncodingInternals.h"
#include "base/core/GTable.h"
#include "GUnicodeEncoding.h"

const GString GEmptyString;

namespace {

// The installed Unicode encoding, or the standby one before start-up and after shut-down.
GEncoding* UnicodeEncoding()
{
    return const_cast<GUnicodeEncoding*>(&GUnicodePivot());
}

// The installed ASCII encoding, or a standby one (never released) so that texts made from
// C strings outside start-up still carry an encoding with their bytes.
GEncoding* AsciiEncoding()
{
    if (GASCIIEncoding* installed = GASCIIEncoding::GetInstance())
        return installed;
    static GASCIIEncoding* const standby = [] {
        auto* encoding = new GASCIIEncoding;
        encoding->AddRef();
        return encoding;
    }();
    return standby;
}

// Null unless the encoding holds UTF-16 (any instance of the Unicode encoding does).
const GUnicodeEncoding* AsUnicode(const GEncoding* encoding)
{
    if (encoding == nullptr)
        return nullptr;
    if (encoding == GUnicodeEncoding::GetInstance())
        return static_cast<const GUnicodeEncoding*>(encoding);
    return dynamic_cast<const GUnicodeEncoding*>(encoding);
}

uint16_t UnitAt(const GBuffer& utf16, int32_t index)
{
    uint16_t unit;
    std::memcpy(&unit, utf16.GetBytes() + 2 * size_t(index), sizeof unit);
    return unit;
}

void SetUnitAt(char* utf16, int32_t index, uint16_t unit)
{
    std::memcpy(utf16 + 2 * size_t(index), &unit, sizeof unit);
}

// The text's normalised UTF-16: its own bytes when it is UTF-16 already, else a conversion in scratch.
const GBuffer& NormalisedUnits(const GString& text, GBuffer& scratch)
{
    if (AsUnicode(text.GetEncoding()) != nullptr)
        return text.GetBuffer();
    text.ConvertTo(scratch, UnicodeEncoding());
    return scratch;
}

// Maps every unit on its own with ICU's locale-independent simple case mapping.
void MapUnits(GBuffer& utf16, UChar32 (*map)(UChar32))
{
    const int32_t count = utf16.GetLength() / 2;
    char* data = utf16.GetData();
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t unit = UnitAt(utf16, i);
        const UChar32 mapped = map(unit);
        if (mapped != unit && mapped <= 0xFFFF)
            SetUnitAt(data, i, uint16_t(mapped));
    }
}

int32_t Clamp(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : (value > high ? high : value);
}

}  // namespace

GString::GString(const GBuffer& bytes, GEncoding* encoding, bool keepEncoding) : bytes_(bytes)
{
    Adopt(encoding);
    PostStep(keepEncoding);
}

GString::GString(const void* bytes, int32_t count, GEncoding* encoding, bool keepEncoding) : bytes_(bytes, count)
{
    Adopt(encoding);
    PostStep(keepEncoding);
}

GString::GString(const char* text, GEncoding* encoding, bool keepEncoding)
{
    if (text != nullptr && encoding != nullptr)
        bytes_.Assign(text, encoding->GetCStringLength(text));
    Adopt(encoding);
    PostStep(keepEncoding);
}

GString::GString(const char* ascii) : bytes_(ascii)
{
    Adopt(AsciiEncoding());
}

GString::GString(int32_t number) : bytes_(number)
{
    Adopt(AsciiEncoding());
}

GString::GString(int64_t number) : bytes_(number)
{
    Adopt(AsciiEncoding());
}

GString::GString(const GString& other) : bytes_(other.bytes_)
{
    Adopt(other.encoding_);
}

GString::GString(GString&& other) noexcept : bytes_(std::move(other.bytes_)), encoding_(other.encoding_)
{
    other.encoding_ = nullptr;
}

GString::~GString()
{
    if (encoding_ != nullptr)
        encoding_->Release();
}

GString& GString::operator=(const GString& other)
{
    if (this != &other) {
        bytes_ = other.bytes_;
        Adopt(other.encoding_);
    }
    return *this;
}

GString& GString::operator=(GString&& other) noexcept
{
    if (this != &other) {
        bytes_ = std::move(other.bytes_);
        GEncoding* old = encoding_;
        encoding_ = other.encoding_;
        other.encoding_ = nullptr;
        if (old != nullptr)
            old->Release();
    }
    return *this;
}

// Each setter builds the new text first, so a source inside this text stays intact.
void GString::Set(const char* text, GEncoding* encoding, bool keepEncoding)
{
    *this = GString(text, encoding, keepEncoding);
}

// The byte setters reuse this text's storage: the copy tolerates a source inside it, and the
// encoding is retained anew only when it changes.
void GString::Set(const GBuffer& bytes, GEncoding* encoding, bool keepEncoding)
{
    Set(bytes.GetBytes(), bytes.GetLength(), encoding, keepEncoding);
}

void GString::Set(const void* bytes, int32_t count, GEncoding* encoding, bool keepEncoding)
{
    bytes_.Assign(bytes, count);
    if (encoding != encoding_)
        Adopt(encoding);
    PostStep(keepEncoding);
}

void GString::Set(int32_t number)
{
    *this = GString(number);
}

void GString::SetNumber(int32_t decimals, double value)
{
    bytes_.SetNumber(decimals, value);
    Adopt(AsciiEncoding());
}

void GString::Clear()
{
    bytes_.SetLength(0);
    Adopt(nullptr);
}

void GString::Adopt(GEncoding* encoding)
{
    if (encoding != nullptr)
        encoding->AddRef();
    GEncoding* old = encoding_;
    encoding_ = encoding;
    if (old != nullptr)
        old->Release();
}

void GString::PostStep(bool keepEncoding)
{
    if (encoding_ == nullptr)
        return;
    if (keepEncoding) {
        encoding_->Normalize(*this);
        return;
    }
    if (AsUnicode(encoding_) != nullptr)
        return;
    // The decoding's result is not looked at: a failed decoding keeps what came before the fault.
    GBuffer utf16;
    encoding_->ToUnicode(bytes_, UnicodeEncoding(), utf16);
    bytes_.Swap(utf16);
    Adopt(UnicodeEncoding());
}

int GString::ConvertTo(GBuffer& out, GEncoding* target) const
{
    if (encoding_ == nullptr) {
        out.SetLength(0);
        return kConversionOK;
    }
    if (target == nullptr) {
        out.SetLength(0);
        return kConversionFailed;
    }
    const GUnicodeEncoding* unicodeTarget = AsUnicode(target);
    if (target == encoding_ || (unicodeTarget != nullptr && AsUnicode(encoding_) != nullptr)) {
        out = bytes_;
        return kConversionOK;
    }
    const int result = target->ConvertFrom(bytes_, encoding_, out);
    if (unicodeTarget != nullptr)
        unicodeTarget->NormalizeUnicode(out);
    return result;
}

GBuffer GString::ToBuffer(GEncoding* target) const
{
    GBuffer out;
    ConvertTo(out, target);
    return out;
}

void GString::ConvertToUnicode()
{
    if (AsUnicode(encoding_) != nullptr)
        return;
    GEncoding* unicode = UnicodeEncoding();
    if (encoding_ != nullptr) {
        GBuffer utf16;
        ConvertTo(utf16, unicode);
        bytes_.Swap(utf16);
    }
    Adopt(unicode);
}

int32_t GString::ToInt() const
{
    const long value = ToBuffer(AsciiEncoding()).ToLong();
    return value < INT32_MIN ? INT32_MIN : (value > INT32_MAX ? INT32_MAX : int32_t(value));
}

int64_t GString::ToInt64() const
{
    return ToBuffer(AsciiEncoding()).ToInt64();
}

uint32_t GString::Hash() const
{
    GBuffer scratch;
    return NormalisedUnits(*this, scratch).Hash();
}

bool operator==(const GString& a, const GString& b)
{
    if (a.GetEncoding() == b.GetEncoding())
        return a.GetBuffer() == b.GetBuffer();
    GBuffer scratchA;
    GBuffer scratchB;
    return NormalisedUnits(a, scratchA) == NormalisedUnits(b, scratchB);
}

bool operator!=(const GString& a, const GString& b)
{
    return !(a == b);
}

int32_t GString::Find(uint16_t unit, int32_t start)
{
    ConvertToUnicode();
    return bytes_.FindUnit(unit, start);
}

int32_t GString::FindLast(uint16_t unit, int32_t end)
{
    ConvertToUnicode();
    return end < 0 ? -1 : bytes_.FindLastUnit(unit, end);
}

int32_t GString::Find(const GString& pattern, int32_t start)
{
    ConvertToUnicode();
    GBuffer scratch;
    const GBuffer& units = NormalisedUnits(pattern, scratch);
    if (units.IsEmpty())
        return 0;
    return bytes_.Find(units, start < 0 ? 0 : start, true);
}

GString GString::Substring(int32_t pos, int32_t count)
{
    ConvertToUnicode();
    const int32_t length = UnitCount();
    pos = Clamp(pos, 0, length);
    if (count < 0 || count > length - pos)
        count = length - pos;
    if (count == 0)
        return GString(GBuffer(), encoding_, true);
    return GString(bytes_.GetBytes() + 2 * size_t(pos), 2 * count, encoding_, true);
}

void GString::Insert(int32_t pos, const GString& text)
{
    ConvertToUnicode();
    GBuffer scratch;
    const GBuffer units = NormalisedUnits(text, scratch);  // a copy: text may be this text
    bytes_.Replace(2 * Clamp(pos, 0, UnitCount()), 0, units);
}

void GString::Insert(int32_t pos, uint16_t unit)
{
    ConvertToUnicode();
    if (pos < 0 || pos > UnitCount())
        return;
    bytes_.Replace(2 * pos, 0, &unit, sizeof unit);
}

void GString::Remove(int32_t pos, int32_t count)
{
    ConvertToUnicode();
    const int32_t length = UnitCount();
    pos = Clamp(pos, 0, length);
    count = count == -1 ? length - pos : Clamp(count, 0, length - pos);
    bytes_.Remove(2 * pos, 2 * count);
}

bool GString::ReplaceAll(int32_t start, const GString& find, const GString& replacement)
{
    if (find.IsEmpty())
        return false;
    GBuffer scratchFind;
    GBuffer scratchReplacement;
    const GBuffer pattern = NormalisedUnits(find, scratchFind);
    const GBuffer with = NormalisedUnits(replacement, scratchReplacement);
    ConvertToUnicode();
    if (pattern.IsEmpty())
        return false;
    bool replaced = false;
    int32_t at = start < 0 ? 0 : start;
    for (;;) {
        const int32_t found = bytes_.Find(pattern, at, true);
        if (found < 0)
            break;
        bytes_.Replace(2 * found, pattern.GetLength(), with);
        at = found + with.GetLength() / 2;
        replaced = true;
    }
    return replaced;
}

bool GString::ReplaceChar(int32_t start, uint16_t from, uint16_t to)
{
    ConvertToUnicode();
    bool replaced = false;
    char* data = nullptr;
    for (int32_t i = start < 0 ? 0 : start; i < UnitCount(); ++i) {
        if (UnitAt(bytes_, i) != from)
            continue;
        if (data == nullptr)
            data = bytes_.GetData();
        SetUnitAt(data, i, to);
        replaced = true;
    }
    return replaced;
}

void GString::ToLower()
{
    if (encoding_ == nullptr || bytes_.IsEmpty())
        return;
    ConvertToUnicode();
    MapUnits(bytes_, u_tolower);
}

void GString::ToUpper()
{
    if (encoding_ == nullptr || bytes_.IsEmpty())
        return;
    ConvertToUnicode();
    MapUnits(bytes_, u_toupper);
}

GString& GString::Append(const GString& other)
{
    if (&other == this) {
        const GString copy(other);
        return Append(copy);
    }
    if (encoding_ == nullptr || bytes_.IsEmpty()) {
        *this = other;
        return *this;
    }
    if (other.encoding_ == nullptr || other.bytes_.IsEmpty())
        return *this;
    if (encoding_ == other.encoding_) {
        bytes_.Append(other.bytes_);
        return *this;
    }
    // Different encodings meet in normalised UTF-16; the joined text is not normalised again.
    ConvertToUnicode();
    GBuffer scratch;
    bytes_.Append(NormalisedUnits(other, scratch));
    return *this;
}

GString GString::operator+(const GString& other) const
{
    GString joined(*this);
    joined.Append(other);
    return joined;
}

GString& GString::Format(const GTable<GString*>& arguments)
{
    GEncoding* unicode = UnicodeEncoding();
    // Every argument is converted before the text changes, so an argument may be this text.
    GTable<GBuffer> values;
    values.Reserve(arguments.Count());
    for (const GString* argument : arguments) {
        GBuffer units;
        if (argument != nullptr)
            argument->ConvertTo(units, unicode);
        values.Append(units);
    }
    GBuffer text;
    ConvertTo(text, unicode);
    const int32_t length = text.GetLength() / 2;
    GBuffer result;
    result.Reserve(text.GetLength());
    int32_t nextSequential = 0;
    for (int32_t i = 0; i < length;) {
        const uint16_t unit = UnitAt(text, i);
        if (unit == '%' && i + 1 < length) {
            const uint16_t kind = UnitAt(text, i + 1);
            const GBuffer* value = nullptr;
            if (kind >= '1' && kind <= '9' && kind - '1' < values.Count())
                value = &values[kind - '1'];
            else if (kind == 's' && nextSequential < values.Count())
                value = &values[nextSequential++];
            if (value != nullptr) {
                // Inserted text is never scanned for placeholders.
                result.Append(*value);
                i += 2;
                continue;
            }
        }
        result.AppendUTF16(unit);
        ++i;
    }
    bytes_ = std::move(result);
    Adopt(unicode);
    unicode->Normalize(*this);
    return *this;
}

GString& GString::Format(const GString& argument)
{
    GTable<GString*> arguments;
    arguments.Append(const_cast<GString*>(&argument));
    return Format(arguments);
}

namespace {

// Tab, LF, CR and the printable ASCII characters: every checked encoding decodes them cleanly.
bool IsPlainByte(uint8_t byte)
{
    return (byte >= 0x20 && byte <= 0x7E) || byte == '\t' || byte == '\n' || byte == '\r';
}

// Eight bytes at a time: true when each byte lies in 0x20..0x7E.
bool IsPrintableWord(uint64_t word)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    const uint64_t belowSpace = (word - kOnes * 0x20) & ~word;          // high bit set for bytes < 0x20
    const uint64_t aboveTilde = (word + kOnes * (0x80 - 0x7F)) | word;  // high bit set for bytes > 0x7E
    return ((belowSpace | aboveTilde) & kHighs) == 0;
}

bool IsPlainText(const uint8_t* bytes, int32_t count)
{
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, sizeof(word));
        if (IsPrintableWord(word))
            continue;
        for (int32_t j = i; j < i + 8; ++j) {
            if (!IsPlainByte(bytes[j]))
                return false;
        }
    }
    for (; i < count; ++i) {
        if (!IsPlainByte(bytes[i]))
            return false;
    }
    return true;
}

}  // namespace

bool GIsDecodingChecked(GEncoding* encoding)
{
    static const GBuffer kCheckedEncodings[] = {
        GBuffer("ASCIIEncoding"),   GBuffer("MacRomanEncoding"), GBuffer("PDFDocEncoding"),
        GBuffer("UnicodeEncoding"), GBuffer("WinAnsiEncoding"),  GBuffer("UTF-8Encoding"),
    };
    if (encoding == nullptr)
        return false;
    for (const GBuffer& name : kCheckedEncodings) {
        if (encoding->GetName() == name)
            return true;
    }
    return false;
}

bool GIsCleanText(const void* bytes, int32_t count, GEncoding* encoding)
{
    if (IsPlainText(static_cast<const uint8_t*>(bytes), count))
        return true;
    GBuffer utf16;
    return UnicodeEncoding()->ConvertFrom(GBuffer(bytes, count), encoding, utf16) == kConversionOK;
}

bool GIsDecodable(const GBuffer& bytes, GEncoding* encoding)
{
    if (encoding == nullptr)
        return false;
    return !GIsDecodingChecked(encoding) || GIsCleanText(bytes.GetBytes(), bytes.GetLength(), encoding);
}
