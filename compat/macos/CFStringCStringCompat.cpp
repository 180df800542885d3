// Implements the zero-terminated forms of the platform strings over their byte conversions.
#include "CFStringCStringCompat.h"

#include <cstring>

CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* cString, CFStringEncoding encoding)
{
    if (cString == nullptr)
        return nullptr;
    return CFStringCreateWithBytes(allocator, reinterpret_cast<const uint8_t*>(cString), CFIndex(std::strlen(cString)),
                                   encoding, false);
}

Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding)
{
    if (string == nullptr || buffer == nullptr || bufferSize <= 0)
        return false;
    const CFIndex terminator = encoding == kCFStringEncodingUnicode ? 2 : 1;
    if (bufferSize < terminator)
        return false;
    const CFIndex length = CFStringGetLength(string);
    CFIndex used = 0;
    const CFIndex converted = CFStringGetBytes(string, CFRangeMake(0, length), encoding, 0, false,
                                               reinterpret_cast<uint8_t*>(buffer), bufferSize - terminator, &used);
    if (converted != length)
        return false;
    std::memset(buffer + used, 0, size_t(terminator));
    return true;
}
