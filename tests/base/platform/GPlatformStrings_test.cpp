#include "base/platform/GPlatformStrings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "compat/macos/CFPreferencesCompat.h"
#include "compat/macos/CFStringAccessCompat.h"
#include "base/text/GUnicodeEncoding.h"
#include "PlatformTestSupport.h"

namespace {

using GPlatformStrings = platform_test::StartedLibraryTest;

CFStringRef NewString(const std::u16string& text)
{
    return CFStringCreateWithCharactersNoCopy(kCFAllocatorDefault, reinterpret_cast<const UniChar*>(text.data()),
                                              CFIndex(text.size()), kCFAllocatorDefault);
}

TEST_F(GPlatformStrings, PlatformStringsBecomeUnicodeText)
{
    EXPECT_EQ(GStringFromCFString(nullptr).GetEncoding(), nullptr);

    CFStringRef empty = NewString(u"");
    EXPECT_EQ(GStringFromCFString(empty).GetEncoding(), nullptr);
    CFRelease(empty);

    // Decomposed input comes back composed (form C), astral characters intact.
    CFStringRef text = NewString(u"Gru\u0308\u00DFe \U0001F600");
    const GString converted = GStringFromCFString(text);
    CFRelease(text);
    EXPECT_EQ(converted.GetEncoding(), GUnicodeEncoding::GetInstance());
    const std::u16string expected = u"Gr\u00FC\u00DFe \U0001F600";
    const GBuffer& units = converted.GetBuffer();
    ASSERT_EQ(size_t(units.GetLength()), 2 * expected.size());
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(units.GetBytes()), expected.size()), expected);
}

// Sets the locale variables for one case and restores them afterwards.
class LocaleEnvironment {
public:
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

    explicit LocaleEnvironment(const char* const (&values)[4])
    {
        for (int i = 0; i < 4; ++i) {
            const char* old = std::getenv(kNames[i]);
            if (old != nullptr)
                saved_[i] = old;
            if (values[i] != nullptr)
                setenv(kNames[i], values[i], 1);
            else
                unsetenv(kNames[i]);
        }
    }

    ~LocaleEnvironment()
    {
        for (int i = 0; i < 4; ++i) {
            if (saved_[i])
                setenv(kNames[i], saved_[i]->c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
    }

private:
    std::optional<std::string> saved_[4];
};

std::string FirstPreferredLanguage()
{
    CFTypeRef value = CFPreferencesCopyAppValue(CFSTR("AppleLanguages"), kCFPreferencesCurrentApplication);
    std::string first;
    if (value != nullptr && CFArrayGetCount(static_cast<CFArrayRef>(value)) > 0) {
        auto string = static_cast<CFStringRef>(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(value), 0));
        first.assign(string->units, string->units + string->length);
    }
    CFRelease(value);
    return first;
}

TEST_F(GPlatformStrings, PreferredLanguagesComeFromTheLocaleSettings)
{
    struct Case {
        const char* values[4];  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
        const char* first;
        bool notJapanese;
    };
    const Case cases[] = {
        {{nullptr, nullptr, nullptr, "ja_JP.UTF-8"}, "ja-JP", false},
        {{nullptr, nullptr, nullptr, "JA"}, "JA", false},
        {{nullptr, nullptr, nullptr, "en_US.UTF-8"}, "en-US", true},
        {{nullptr, nullptr, nullptr, "fr_FR@euro"}, "fr-FR", true},
        {{nullptr, "ja_JP", "fr_FR", "en_US"}, "ja-JP", false},     // LC_ALL is strongest
        {{nullptr, "", "fr_FR", "ja_JP"}, "fr-FR", true},           // an empty setting counts as unset
        {{"ja:en", nullptr, nullptr, "de_DE.UTF-8"}, "ja", false},  // LANGUAGE leads the list
        {{"::en_GB", nullptr, nullptr, "ja_JP"}, "en-GB", true},
        {{"ja", nullptr, nullptr, "C.UTF-8"}, "en", true},  // the C locale ignores LANGUAGE
        {{nullptr, nullptr, nullptr, "POSIX"}, "en", true},
        {{nullptr, nullptr, nullptr, "x"}, "x", false},  // too short to tell
        {{nullptr, nullptr, nullptr, nullptr}, "en", true},
    };
    for (const Case& c : cases) {
        LocaleEnvironment environment(c.values);
        SCOPED_TRACE(c.first);
        EXPECT_EQ(FirstPreferredLanguage(), c.first);
        EXPECT_EQ(GFirstLanguageIsNotJapanese(), c.notJapanese);
    }
}

TEST_F(GPlatformStrings, OnlyTheLanguagesOfTheCurrentApplicationAreKnown)
{
    EXPECT_EQ(CFPreferencesCopyAppValue(CFSTR("AppleLocale"), kCFPreferencesCurrentApplication), nullptr);
    EXPECT_EQ(CFPreferencesCopyAppValue(CFSTR("AppleLanguages"), CFSTR("other.application")), nullptr);
}

}  // namespace
