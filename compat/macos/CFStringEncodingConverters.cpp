// Implements conversions between numbered encodings and UTF-16 through ICU. Each thread keeps its
// own converters, because a converter holds conversion state.

#include "CFStringEncodingConverters.h"

#include <unicode/ucnv.h>

#include <cstring>

namespace {

struct ConverterName {
    CFStringEncoding encoding;
    const char* icuName;
};

// Mac Japanese has no table of its own in ICU; Shift_JIS is its nearest relative.
constexpr ConverterName kConverterNames[] = {
    {kCFStringEncodingMacRoman, "macintosh"},
    {kCFStringEncodingMacJapanese, "Shift_JIS"},
    {kCFStringEncodingUTF8, "UTF-8"},
};
constexpr size_t kConverterCount = sizeof kConverterNames / sizeof kConverterNames[0];

// Converters hold conversion state, so each thread keeps its own, opened on first use.
class ThreadConverters {
public:
    ThreadConverters() = default;
    ThreadConverters(const ThreadConverters&) = delete;
    ThreadConverters& operator=(const ThreadConverters&) = delete;
    ~ThreadConverters()
    {
        for (UConverter* converter : open_) {
            if (converter != nullptr)
                ucnv_close(converter);
        }
    }

    // Null for an encoding without a converter.
    UConverter* Get(CFStringEncoding encoding)
    {
        for (size_t i = 0; i < kConverterCount; ++i) {
            if (kConverterNames[i].encoding != encoding)
                continue;
            if (open_[i] == nullptr)
                open_[i] = OpenStopping(kConverterNames[i].icuName);
            return open_[i];
        }
        return nullptr;
    }

private:
    // Both directions stop at the first character they cannot convert.
    static UConverter* OpenStopping(const char* name)
    {
        UErrorCode error = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(name, &error);
        if (U_FAILURE(error))
            return nullptr;
        ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
        ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
        if (U_FAILURE(error)) {
            ucnv_close(converter);
            return nullptr;
        }
        return converter;
    }

    UConverter* open_[kConverterCount] = {};
};

UConverter* ConverterFor(CFStringEncoding encoding)
{
    thread_local ThreadConverters converters;
    return converters.Get(encoding);
}

EncodedText CopyUnits(const char16_t* units, size_t count)
{
    EncodedText text;
    text.known = true;
    text.consumed = count;
    text.bytes.assign(reinterpret_cast<const char*>(units), count * sizeof(char16_t));
    text.sources.resize(text.bytes.size());
    for (size_t i = 0; i < text.sources.size(); ++i)
        text.sources[i] = int32_t(i / sizeof(char16_t));
    return text;
}

// Given the index just after the character the converter refused, returns the index where that
// character starts, using the refused character's length as the converter reports it.
size_t RefusedCharacterStart(UConverter* converter, size_t convertedUpTo)
{
    UChar refused[32];
    int8_t length = sizeof refused / sizeof refused[0];
    UErrorCode error = U_ZERO_ERROR;
    ucnv_getInvalidUChars(converter, refused, &length, &error);
    if (U_FAILURE(error) || size_t(length) > convertedUpTo)
        return convertedUpTo;
    return convertedUpTo - size_t(length);
}

}  // namespace

bool DecodeToUTF16(CFStringEncoding encoding, const uint8_t* bytes, size_t count, std::u16string& out)
{
    out.clear();
    if (encoding == kCFStringEncodingUnicode) {
        if (count % sizeof(char16_t) != 0)
            return false;
        out.resize(count / sizeof(char16_t));
        if (count != 0)
            std::memcpy(&out[0], bytes, count);
        return true;
    }
    UConverter* converter = ConverterFor(encoding);
    if (converter == nullptr)
        return false;
    ucnv_resetToUnicode(converter);
    const char* source = reinterpret_cast<const char*>(bytes);
    const char* sourceEnd = source + count;
    size_t written = 0;
    out.resize(count + 8);
    for (;;) {
        UChar* target = reinterpret_cast<UChar*>(&out[0]) + written;
        UChar* targetStart = target;
        UErrorCode error = U_ZERO_ERROR;
        ucnv_toUnicode(converter, &target, reinterpret_cast<UChar*>(&out[0]) + out.size(), &source, sourceEnd, nullptr,
                       true, &error);
        written += size_t(target - targetStart);
        if (error == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(out.size() * 2);
            continue;
        }
        if (U_FAILURE(error)) {
            ucnv_resetToUnicode(converter);
            out.clear();
            return false;
        }
        out.resize(written);
        return true;
    }
}

EncodedText EncodeFromUTF16(CFStringEncoding encoding, const char16_t* units, size_t count, uint8_t lossByte)
{
    if (encoding == kCFStringEncodingUnicode)
        return CopyUnits(units, count);
    EncodedText text;
    UConverter* converter = ConverterFor(encoding);
    if (converter == nullptr)
        return text;
    text.known = true;
    ucnv_resetFromUnicode(converter);
    // Room for every unit at its widest; a loss byte never takes more room than the character it
    // replaces.
    const size_t room = size_t(UCNV_GET_MAX_BYTES_FOR_STRING(int64_t(count), ucnv_getMaxCharSize(converter)));
    text.bytes.resize(room + 1);
    text.sources.resize(room + 1);
    const UChar* begin = reinterpret_cast<const UChar*>(units);
    const UChar* source = begin;
    const UChar* sourceEnd = begin + count;
    size_t written = 0;
    for (;;) {
        char* target = &text.bytes[written];
        char* targetStart = target;
        const size_t base = size_t(source - begin);
        UErrorCode error = U_ZERO_ERROR;
        ucnv_fromUnicode(converter, &target, text.bytes.data() + text.bytes.size(), &source, sourceEnd,
                         &text.sources[written], true, &error);
        const size_t produced = size_t(target - targetStart);
        for (size_t i = written; i < written + produced; ++i)
            text.sources[i] += int32_t(base);
        written += produced;
        if (U_SUCCESS(error)) {
            text.consumed = count;
            break;
        }
        const size_t refusedAt = RefusedCharacterStart(converter, size_t(source - begin));
        ucnv_resetFromUnicode(converter);
        if (lossByte == 0 || error == U_BUFFER_OVERFLOW_ERROR || refusedAt == size_t(source - begin)) {
            text.consumed = refusedAt;
            break;
        }
        if (written == text.bytes.size()) {
            text.bytes.resize(written + 1);
            text.sources.resize(written + 1);
        }
        text.bytes[written] = char(lossByte);
        text.sources[written] = int32_t(refusedAt);
        ++written;
    }
    text.bytes.resize(written);
    text.sources.resize(written);
    return text;
}
