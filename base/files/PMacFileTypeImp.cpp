// Implements this platform's names for kinds of document, asked of Launch Services by extension
// or by type and creator codes.

#include "PMacFileTypeImp.h"

#include <vector>

#include "compat/macos/CFStringAccessCompat.h"
#include "base/text/GUnicodeEncoding.h"
#include "compat/macos/LaunchServicesCompat.h"

bool PMacFileTypeImp::GetKindForExtension(const GString& extension, GString& kind)
{
    kind.Clear();
    const GBuffer units = extension.ToBuffer(GUnicodeEncoding::GetInstance());
    CFStringRef text = CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const uint8_t*>(units.GetBytes()),
                                               units.GetLength(), kCFStringEncodingUnicode, false);
    if (text == nullptr)
        return false;
    const bool found = CopyKindString(kLSUnknownType, kLSUnknownCreator, text, kind);
    CFRelease(text);
    return found;
}

bool PMacFileTypeImp::GetKindForTypeCreator(uint32_t creator, uint32_t type, GString& kind)
{
    return CopyKindString(type, creator, nullptr, kind);
}

bool PMacFileTypeImp::CopyKindString(uint32_t type, uint32_t creator, CFStringRef extension, GString& kind)
{
    kind.Clear();
    CFStringRef name = nullptr;
    if (LSCopyKindStringForTypeInfo(type, creator, extension, &name) != 0 || name == nullptr) {
        if (name != nullptr)
            CFRelease(name);
        return false;
    }
    const CFIndex length = CFStringGetLength(name);
    std::vector<UniChar> units(size_t(length) + 1);
    CFStringGetCharacters(name, CFRangeMake(0, length), units.data());
    CFRelease(name);
    kind = GString(units.data(), int32_t(length * 2), GUnicodeEncoding::GetInstance(), true);
    return true;
}
