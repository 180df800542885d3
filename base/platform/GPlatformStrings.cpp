// Implements the conversion of platform strings into UTF-16 text and the question whether the
// user's first language is Japanese.

#include "GPlatformStrings.h"

#include "compat/macos/CFPreferencesCompat.h"
#include "compat/macos/CFStringAccessCompat.h"
#include "base/text/GASCIIEncoding.h"
#include "base/text/GEncodingInternals.h"
#include "base/text/GUnicodeEncoding.h"

namespace {

// The installed Unicode encoding, or the library's standby one outside start-up, so that no
// text is lost.
GEncoding* UnicodeEncoding()
{
    if (GUnicodeEncoding* installed = GUnicodeEncoding::GetInstance())
        return installed;
    return const_cast<GUnicodeEncoding*>(&GUnicodePivot());
}

// The language tag's first two letters, lower-cased; "ja" is Japanese, with any region.
bool IsNotJapanese(const GString& language)
{
    GString lower = language;
    lower.ToLower();
    GBuffer bytes;
    lower.ConvertTo(bytes, GASCIIEncoding::GetInstance());
    return bytes.GetLength() >= 2 && !(bytes.GetBytes()[0] == 'j' && bytes.GetBytes()[1] == 'a');
}

}  // namespace

GString GStringFromCFString(CFStringRef string)
{
    if (string == nullptr)
        return GString();
    const CFIndex length = CFStringGetLength(string);
    if (length == 0)
        return GString();  // the cleared text
    const int32_t byteCount = int32_t(2 * length);
    if (const UniChar* units = CFStringGetCharactersPtr(string))
        return GString(units, byteCount, UnicodeEncoding(), true);
    GBuffer copy;
    copy.SetLength(byteCount);
    CFStringGetCharacters(string, CFRangeMake(0, length), reinterpret_cast<UniChar*>(copy.GetData()));
    return GString(copy, UnicodeEncoding(), true);
}

bool GFirstLanguageIsNotJapanese()
{
    CFTypeRef value = CFPreferencesCopyAppValue(CFSTR("AppleLanguages"), kCFPreferencesCurrentApplication);
    bool result = false;
    if (value != nullptr && CFGetTypeID(value) == CFArrayGetTypeID()) {
        const auto* languages = static_cast<CFArrayRef>(value);
        CFTypeRef first = CFArrayGetCount(languages) > 0 ? CFArrayGetValueAtIndex(languages, 0) : nullptr;
        if (first != nullptr && CFGetTypeID(first) == CFStringGetTypeID())
            result = IsNotJapanese(GStringFromCFString(static_cast<CFStringRef>(first)));
    }
    CFRelease(value);
    return result;
}
