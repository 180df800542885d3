#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "compat/macos/CFStringCompat.h"
#include "EncodingTestSupport.h"
#include "base/platform/GPlatformAnswers.h"
#include "base/text/GPlatformEncoding.h"
#include "base/text/GString.h"
#include "base/text/PMacPlatformEncoding.h"

using namespace encoding_test;

namespace {

constexpr uint32_t kMacRoman = kCFStringEncodingMacRoman;
constexpr uint32_t kMacJapanese = kCFStringEncodingMacJapanese;
constexpr uint32_t kUnknown = 0x7777;

std::string NameOf(const GEncoding* encoding)
{
    const GBuffer& name = encoding->GetName();
    return std::string(name.GetBytes(), size_t(name.GetLength()));
}

// Each test gets its own factory, installed as the platform's.
class GPlatformEncodingTest : public EncodingTest {
protected:
    void SetUp() override
    {
        factory_ = new PMacPlatformEncodingFactory;
        GPlatformEncodingFactory::SetInstance(factory_);
    }
    void TearDown() override
    {
        GPlatformEncodingFactory::SetInstance(nullptr);
        CFStringCompatSetSystemEncoding(kMacRoman);
    }

    PMacPlatformEncodingFactory* factory_ = nullptr;
};

TEST_F(GPlatformEncodingTest, DecodesAllOrNothing)
{
    const struct {
        const char* label;
        uint32_t number;
        GBuffer bytes;
        std::vector<uint16_t> units;
        int result;
    } cases[] = {
        {"Mac Roman", kMacRoman, Bytes({'A', 0x80, 0x8E, 0xA5}), {'A', 0xC4, 0xE9, 0x2022}, kConversionOK},
        {"empty", kMacRoman, Bytes({}), {}, kConversionOK},
        {"Japanese", kMacJapanese, Bytes({'a', 0x82, 0xA0}), {'a', 0x3042}, kConversionOK},
        {"Japanese, invalid pair", kMacJapanese, Bytes({'a', 0x82, 0x20}), {}, kConversionFailed},
        {"Japanese, cut off", kMacJapanese, Bytes({'a', 'b', 0x82}), {}, kConversionFailed},
        {"unknown encoding", kUnknown, Bytes({'a'}), {}, kConversionFailed},
    };
    for (const auto& c : cases) {
        GBuffer out = Bytes({'x'});
        EXPECT_EQ(factory_->GetEncoding(c.number)->ToUnicode(c.bytes, &Unicode(), out), c.result) << c.label;
        EXPECT_EQ(UnitsOf(out), c.units) << c.label;
    }
}

TEST_F(GPlatformEncodingTest, EncodesAndSubstitutesWhatTheTargetCannotHold)
{
    const struct {
        const char* label;
        uint32_t number;
        GBuffer units;
        std::vector<uint8_t> bytes;
        int result;
    } cases[] = {
        {"Mac Roman", kMacRoman, Units({'A', 0xE9, 0x2022}), {'A', 0x8E, 0xA5}, kConversionOK},
        {"empty", kMacRoman, Units({}), {}, kConversionOK},
        {"Mac Roman, a CJK character", kMacRoman, Units({'A', 0x4E00, 'B'}), {'A', '@', 'B'}, kConversionSubstituted},
        {"Mac Roman, only a CJK character", kMacRoman, Units({0x4E00}), {'@'}, kConversionSubstituted},
        {"Mac Roman, a surrogate pair",
         kMacRoman,
         Units({'a', 0xD83D, 0xDE00, 'b'}),
         {'a', '@', 'b'},
         kConversionSubstituted},
        {"Mac Roman, a lone surrogate", kMacRoman, Units({'a', 0xD83D}), {'a', '@'}, kConversionSubstituted},
        {"Japanese", kMacJapanese, Units({'a', 0x3042}), {'a', 0x82, 0xA0}, kConversionOK},
        {"Japanese, Hangul", kMacJapanese, Units({0x3042, 0xAC00}), {0x82, 0xA0, '@'}, kConversionSubstituted},
        {"unknown encoding", kUnknown, Units({'a'}), {}, kConversionFailed},
    };
    for (const auto& c : cases) {
        GBuffer out = Bytes({'x'});
        EXPECT_EQ(factory_->GetEncoding(c.number)->FromUnicode(c.units, out), c.result) << c.label;
        EXPECT_EQ(BytesOf(out), c.bytes) << c.label;
    }
    // Texts convert through the same route.
    GBuffer bytes;
    const GString text(u"\u00E9\u4E00", 4, &const_cast<GUnicodeEncoding&>(Unicode()), true);
    EXPECT_EQ(text.ConvertTo(bytes, factory_->GetEncoding(kMacRoman)), kConversionSubstituted);
    EXPECT_EQ(BytesOf(bytes), (std::vector<uint8_t>{0x8E, '@'}));
}

TEST_F(GPlatformEncodingTest, NormalisesToFormC)
{
    const struct {
        std::vector<uint16_t> text;
        std::vector<uint16_t> nfc;
    } cases[] = {
        {{'e', 0x0301}, {0xE9}},
        {{'c', 'a', 'f', 0xE9}, {'c', 'a', 'f', 0xE9}},
        {{0x1100, 0x1161, 0x11A8}, {0xAC01}},
        {{'A', 0x030A, 0x0323}, {0x1EA0, 0x030A}},
        {{}, {}},
    };
    const GPlatformEncoding* system = GPlatformEncoding::GetSystemEncoding();
    for (const auto& c : cases) {
        GBuffer text(c.text.data(), int32_t(c.text.size() * 2));
        system->NormalizeUnicode(text);
        EXPECT_EQ(UnitsOf(text), c.nfc);
    }
}

TEST_F(GPlatformEncodingTest, NormalisesWithoutFactoryOrHook)
{
    GPlatformEncodingFactory::SetInstance(nullptr);  // before platform start-up or after its stop
    GBuffer text = Units({'e', 0x0301});
    Unicode().NormalizeUnicode(text);
    EXPECT_EQ(UnitsOf(text), (std::vector<uint16_t>{0xE9}));
    EXPECT_EQ(GString("e\xCC\x81", GUTF8Encoding::GetInstance(), true),
              GString(u"\u00E9", 2, &const_cast<GUnicodeEncoding&>(Unicode()), true));

    GClearNormalizer();
    text = Units({'o', 0x0308});
    GPlatformEncoding::GetSystemEncoding()->NormalizeUnicode(text);
    EXPECT_EQ(UnitsOf(text), (std::vector<uint16_t>{0xF6}));
}

TEST_F(GPlatformEncodingTest, SystemAndJapaneseEncodings)
{
    GPlatformEncoding* system = GPlatformEncoding::GetSystemEncoding();
    EXPECT_EQ(NameOf(system), "MacPlatformEncoding_TextEncoding0");
    EXPECT_EQ(GPlatformEncoding::GetSystemEncoding(), system);
    EXPECT_EQ(factory_->GetEncoding(kMacRoman), system);
    GPlatformEncoding* japanese = GPlatformEncoding::GetShiftJISEncoding();
    EXPECT_EQ(NameOf(japanese), "MacPlatformEncoding_TextEncoding1");
    EXPECT_NE(japanese, system);

    CFStringCompatSetSystemEncoding(kMacJapanese);
    EXPECT_EQ(GPlatformEncoding::GetSystemEncoding(), japanese);
    CFStringCompatSetSystemEncoding(kMacRoman);
    EXPECT_EQ(GPlatformEncoding::GetSystemEncoding(), system);
}

TEST_F(GPlatformEncodingTest, GlyphNamesAndCodes)
{
    const struct {
        uint32_t number;
        uint32_t code;
        int length;
        const char* name;
    } cases[] = {
        {kMacRoman, 0x41, 1, "A"},
        {kMacRoman, 0x8E, 1, "eacute"},
        {kMacJapanese, 0x82A0, 2, "ahiragana"},
    };
    for (const auto& c : cases) {
        const PMacPlatformEncoding* encoding = factory_->GetEncoding(c.number);
        GCharCode code;
        code.SetValue(c.code, c.length);
        GBuffer name;
        EXPECT_TRUE(encoding->GetGlyphName(code, name)) << c.name;
        EXPECT_EQ(std::string(name.GetCString()), c.name);
        GCharCode back;
        encoding->GetCode(GBuffer(c.name), back);
        EXPECT_EQ(back, code) << c.name;
    }
    const PMacPlatformEncoding* macRoman = factory_->GetEncoding(kMacRoman);
    GBuffer name("stale");
    EXPECT_FALSE(macRoman->GetGlyphName(GCharCode(), name));
    EXPECT_TRUE(name.IsEmpty());
    GCharCode code;
    code.SetByte('x');
    macRoman->GetCode(GBuffer("ahiragana"), code);
    EXPECT_TRUE(code.IsEmpty());
}

TEST_F(GPlatformEncodingTest, FirstUseFromManyThreadsAtOnce)
{
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<const void*> seen(kThreads * 3);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < kThreads) {
            }
            seen[3 * t] = GPlatformEncoding::GetSystemEncoding();
            seen[3 * t + 1] = GPlatformEncoding::GetShiftJISEncoding();
            seen[3 * t + 2] = factory_->GetEncoding(42);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 1; t < kThreads; ++t) {
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(seen[3 * t + k], seen[k]);
    }
}

TEST_F(GPlatformEncodingTest, TextKeepsItsEncodingAfterTheFactoryIsGone)
{
    const GString text("\x8E", factory_->GetEncoding(kMacRoman), true);
    GPlatformEncodingFactory::SetInstance(nullptr);
    EXPECT_EQ(NameOf(text.GetEncoding()), "MacPlatformEncoding_TextEncoding0");
    EXPECT_EQ(text, GString("\xC3\xA9", GUTF8Encoding::GetInstance(), true));
}

}  // namespace
