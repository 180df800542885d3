// Implements platform strings: creation from bytes and from borrowed characters, normalisation
// through ICU, conversion to bytes, and the process's system encoding.

#include "CFStringCompat.h"

#include <unicode/unorm2.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "CFStringEncodingConverters.h"

namespace {

std::atomic<CFStringEncoding> systemEncoding{kCFStringEncodingMacRoman};

CFStringRef NewString(std::u16string units)
{
    auto* string = new CFStringObject;
    string->Own(std::move(units));
    return string;
}

// ICU's normaliser of each form, indexed by the form's number.
const UNormalizer2* NormalizerFor(CFStringNormalizationForm form)
{
    using Getter = const UNormalizer2* (*)(UErrorCode*);
    static const Getter kGetters[] = {unorm2_getNFDInstance, unorm2_getNFKDInstance, unorm2_getNFCInstance,
                                      unorm2_getNFKCInstance};
    if (form < 0 || size_t(form) >= sizeof kGetters / sizeof kGetters[0])
        return nullptr;
    UErrorCode error = U_ZERO_ERROR;
    const UNormalizer2* normalizer = kGetters[form](&error);
    return U_SUCCESS(error) ? normalizer : nullptr;
}

// The part of `range` that lies inside a string of `length` units.
CFRange ClampRange(CFRange range, CFIndex length)
{
    const CFIndex location = std::clamp<CFIndex>(range.location, 0, length);
    const CFIndex count = std::clamp<CFIndex>(range.length, 0, length - location);
    return CFRange{location, count};
}

}  // namespace

void CFStringObject::Own(std::u16string text)
{
    storage = std::move(text);
    units = storage.data();
    length = CFIndex(storage.size());
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const uint8_t* bytes, CFIndex count, CFStringEncoding encoding,
                                    bool isExternalRepresentation)
{
    if (isExternalRepresentation || count < 0 || (bytes == nullptr && count != 0))
        return nullptr;
    std::u16string units;
    if (!DecodeToUTF16(encoding, bytes, size_t(count), units))
        return nullptr;
    return NewString(std::move(units));
}

CFStringRef CFStringCreateWithCharactersNoCopy(CFAllocatorRef, const UniChar* units, CFIndex count,
                                               CFAllocatorRef deallocator)
{
    if (count < 0 || (units == nullptr && count != 0))
        return nullptr;
    const auto* text = reinterpret_cast<const char16_t*>(units);
    if (deallocator != kCFAllocatorNull)
        return NewString(std::u16string(text, size_t(count)));
    auto* string = new CFStringObject;
    string->units = count != 0 ? text : string->storage.data();
    string->length = count;
    return string;
}

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex, CFStringRef string)
{
    if (string == nullptr)
        return nullptr;
    auto* copy = new CFStringObject;
    copy->Own(std::u16string(string->units, size_t(string->length)));
    return copy;
}

void CFStringNormalize(CFMutableStringRef string, CFStringNormalizationForm form)
{
    const UNormalizer2* normalizer = NormalizerFor(form);
    if (string == nullptr || normalizer == nullptr || string->length == 0)
        return;
    const auto* units = reinterpret_cast<const UChar*>(string->units);
    const int32_t length = int32_t(string->length);
    UErrorCode error = U_ZERO_ERROR;
    if (unorm2_spanQuickCheckYes(normalizer, units, length, &error) == length && U_SUCCESS(error))
        return;
    error = U_ZERO_ERROR;
    const int32_t needed = unorm2_normalize(normalizer, units, length, nullptr, 0, &error);
    if (error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(error))
        return;
    std::u16string normalized(size_t(needed), u'\0');
    error = U_ZERO_ERROR;
    unorm2_normalize(normalizer, units, length, reinterpret_cast<UChar*>(&normalized[0]), needed, &error);
    if (U_SUCCESS(error))
        string->Own(std::move(normalized));
}

CFIndex CFStringGetLength(CFStringRef string)
{
    return string == nullptr ? 0 : string->length;
}

CFIndex CFStringGetBytes(CFStringRef string, CFRange range, CFStringEncoding encoding, uint8_t lossByte,
                         bool isExternalRepresentation, uint8_t* buffer, CFIndex maxBufferLength,
                         CFIndex* usedBufferLength)
{
    if (usedBufferLength != nullptr)
        *usedBufferLength = 0;
    if (string == nullptr || isExternalRepresentation)
        return 0;
    range = ClampRange(range, string->length);
    EncodedText text = EncodeFromUTF16(encoding, string->units + range.location, size_t(range.length), lossByte);
    size_t used = text.bytes.size();
    size_t converted = text.consumed;
    if (buffer != nullptr && used > size_t(std::max<CFIndex>(maxBufferLength, 0))) {
        // Cut before the first character that does not fit whole.
        used = size_t(std::max<CFIndex>(maxBufferLength, 0));
        while (used > 0 && text.sources[used - 1] == text.sources[used])
            --used;
        converted = size_t(text.sources[used]);
    }
    if (buffer != nullptr && used != 0)
        std::memcpy(buffer, text.bytes.data(), used);
    if (usedBufferLength != nullptr)
        *usedBufferLength = CFIndex(used);
    return CFIndex(converted);
}

CFStringEncoding CFStringGetSystemEncoding()
{
    return systemEncoding.load(std::memory_order_relaxed);
}

void CFStringCompatSetSystemEncoding(CFStringEncoding encoding)
{
    systemEncoding.store(encoding, std::memory_order_relaxed);
}
