// Implements the application preferences the library reads. The preferred languages are derived
// from the environment's locale settings in the order the C library's message catalogues use.

#include "CFPreferencesCompat.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

// A string made without calling into other files, so that it is ready before any code runs.
struct StaticString : CFStringObject {
    explicit StaticString(const char16_t* text)
    {
        units = text;
        length = CFIndex(std::char_traits<char16_t>::length(text));
        retainCount.store(std::numeric_limits<int32_t>::max() / 2);  // never freed by releases
    }
};

const StaticString currentApplication(u"kCFPreferencesCurrentApplication");

// The C library's message locale settings, strongest first.
const char* const kLocaleVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
// The locales whose messages are the untranslated (English) ones.
const char* const kUntranslatedLocales[] = {"C", "POSIX"};

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// "ja_JP.UTF-8@mod" -> "ja-JP": the codeset and the modifier go, '_' becomes '-'.
std::string LanguageTag(const std::string& locale)
{
    std::string tag = locale.substr(0, locale.find_first_of(".@"));
    std::replace(tag.begin(), tag.end(), '_', '-');
    return tag;
}

bool IsUntranslated(const std::string& tag)
{
    return std::any_of(std::begin(kUntranslatedLocales), std::end(kUntranslatedLocales),
                       [&tag](const char* name) { return tag == name; });
}

void AddOnce(std::vector<std::string>& tags, const std::string& tag)
{
    if (!tag.empty() && !IsUntranslated(tag) && std::find(tags.begin(), tags.end(), tag) == tags.end())
        tags.push_back(tag);
}

// As the C library's message catalogues choose: the message locale is the first set variable of
// LC_ALL, LC_MESSAGES and LANG; under the C locale (or none) messages are English and LANGUAGE is
// not consulted; otherwise LANGUAGE's colon-separated list comes first, then the locale's language.
std::vector<std::string> PreferredLanguages()
{
    std::string locale;
    for (const char* variable : kLocaleVariables) {
        locale = Environment(variable);
        if (!locale.empty())
            break;
    }
    const std::string localeTag = LanguageTag(locale);
    if (localeTag.empty() || IsUntranslated(localeTag))
        return {"en"};
    std::vector<std::string> tags;
    const std::string list = Environment("LANGUAGE");
    for (size_t start = 0; start <= list.size();) {
        const size_t end = std::min(list.find(':', start), list.size());
        AddOnce(tags, LanguageTag(list.substr(start, end - start)));
        start = end + 1;
    }
    AddOnce(tags, localeTag);
    return tags;
}

CFStringRef NewString(const std::string& text)
{
    return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const uint8_t*>(text.data()),
                                   CFIndex(text.size()), kCFStringEncodingUTF8, false);
}

CFTypeRef CopyPreferredLanguages()
{
    std::vector<CFTypeRef> strings;
    for (const std::string& tag : PreferredLanguages()) {
        if (CFStringRef string = NewString(tag))
            strings.push_back(string);
    }
    CFArrayRef array = CFArrayCreate(kCFAllocatorDefault, strings.data(), CFIndex(strings.size()));
    for (CFTypeRef string : strings)
        CFRelease(string);
    return array;
}

bool HasText(CFStringRef string, const std::u16string& text)
{
    return string != nullptr && size_t(string->length) == text.size() &&
           std::equal(text.begin(), text.end(), string->units);
}

}  // namespace

const CFStringRef kCFPreferencesCurrentApplication = &currentApplication;

CFTypeRef CFPreferencesCopyAppValue(CFStringRef key, CFStringRef applicationID)
{
    if (applicationID != kCFPreferencesCurrentApplication)
        return nullptr;
    if (HasText(key, u"AppleLanguages"))
        return CopyPreferredLanguages();
    return nullptr;
}
