// Implements reading a string's UTF-16 characters and constant strings that live until the
// process ends.

#include "CFStringAccessCompat.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// High enough that no number of releases brings it to zero.
constexpr int32_t kConstantRetainCount = std::numeric_limits<int32_t>::max() / 2;

}  // namespace

const UniChar* CFStringGetCharactersPtr(CFStringRef string)
{
    if (string == nullptr || string->length == 0)
        return nullptr;
    return reinterpret_cast<const UniChar*>(string->units);
}

void CFStringGetCharacters(CFStringRef string, CFRange range, UniChar* buffer)
{
    if (string == nullptr || buffer == nullptr)
        return;
    const CFIndex location = std::clamp<CFIndex>(range.location, 0, string->length);
    const CFIndex count = std::clamp<CFIndex>(range.length, 0, string->length - location);
    if (count > 0)
        std::memcpy(buffer, string->units + location, size_t(count) * sizeof(UniChar));
}

CFStringRef CFStringMakeConstantString(const char* utf8)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8);
    CFStringRef string =
        CFStringCreateWithBytes(kCFAllocatorDefault, bytes, CFIndex(std::strlen(utf8)), kCFStringEncodingUTF8, false);
    if (string != nullptr)
        string->retainCount.store(kConstantRetainCount);
    return string;
}
