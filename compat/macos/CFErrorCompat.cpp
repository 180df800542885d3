// Implements error objects, string-keyed dictionaries, retaining, equality, and the constant
// strings of the error domains. Constant strings keep a count so high that releases never free
// them.

#include "CFErrorCompat.h"

#include <limits>

namespace {

constexpr int32_t kConstantRetainCount = std::numeric_limits<int32_t>::max() / 2;

std::u16string UnitsOf(CFStringRef string)
{
    return string == nullptr ? std::u16string() : std::u16string(string->units, size_t(string->length));
}

}  // namespace

const CFErrorDomain kCFErrorDomainPOSIX = CFCompatMakeConstantUnits(u"NSPOSIXErrorDomain");
const CFErrorDomain kCFErrorDomainOSStatus = CFCompatMakeConstantUnits(u"NSOSStatusErrorDomain");
const CFErrorDomain kCFErrorDomainMach = CFCompatMakeConstantUnits(u"NSMachErrorDomain");
const CFErrorDomain kCFErrorDomainCocoa = CFCompatMakeConstantUnits(u"NSCocoaErrorDomain");
const CFStringRef kCFErrorUnderlyingErrorKey = CFCompatMakeConstantUnits(u"NSUnderlyingError");

CFStringRef CFCompatMakeConstantUnits(const char16_t* text)
{
    auto* string = new CFStringObject;
    string->Own(text);
    string->retainCount.store(kConstantRetainCount);
    return string;
}

CFDictionaryObject::~CFDictionaryObject()
{
    for (const auto& entry : entries)
        CFRelease(entry.second);
}

CFErrorObject::~CFErrorObject()
{
    CFRelease(userInfo);
}

CFTypeRef CFRetain(CFTypeRef object)
{
    if (object != nullptr)
        object->retainCount.fetch_add(1, std::memory_order_relaxed);
    return object;
}

bool CFEqual(CFTypeRef first, CFTypeRef second)
{
    if (first == second)
        return true;
    const auto* a = dynamic_cast<const CFStringObject*>(first);
    const auto* b = dynamic_cast<const CFStringObject*>(second);
    return a != nullptr && b != nullptr && UnitsOf(a) == UnitsOf(b);
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values, CFIndex count, const void*,
                                   const void*)
{
    auto* dictionary = new CFDictionaryObject;
    for (CFIndex i = 0; i < count; ++i) {
        const auto* key = static_cast<const CFStringObject*>(keys[i]);
        dictionary->entries.emplace_back(UnitsOf(key), CFRetain(static_cast<CFTypeRef>(values[i])));
    }
    return dictionary;
}

const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key)
{
    if (dictionary == nullptr || key == nullptr)
        return nullptr;
    const std::u16string wanted = UnitsOf(static_cast<CFStringRef>(key));
    for (const auto& entry : dictionary->entries) {
        if (entry.first == wanted)
            return entry.second;
    }
    return nullptr;
}

CFErrorRef CFErrorCreate(CFAllocatorRef allocator, CFErrorDomain domain, CFIndex code, CFDictionaryRef userInfo)
{
    auto* error = new CFErrorObject;
    error->domain = domain;
    error->code = code;
    error->userInfo = userInfo != nullptr ? static_cast<CFDictionaryRef>(CFRetain(userInfo))
                                          : CFDictionaryCreate(allocator, nullptr, nullptr, 0, nullptr, nullptr);
    return error;
}

CFErrorDomain CFErrorGetDomain(CFErrorRef error)
{
    return error == nullptr ? nullptr : error->domain;
}

CFIndex CFErrorGetCode(CFErrorRef error)
{
    return error == nullptr ? 0 : error->code;
}

CFDictionaryRef CFErrorCopyUserInfo(CFErrorRef error)
{
    return error == nullptr ? nullptr : static_cast<CFDictionaryRef>(CFRetain(error->userInfo));
}
