#include "base/platform/GPlatformAnswers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "base/core/GBuffer.h"

namespace {

// The answers that decide what the files the library writes look like.
TEST(GPlatformAnswers, KeepTheFileFormatsOfTheOriginalPlatform)
{
    EXPECT_TRUE(GLineEndHasCR());
    EXPECT_FALSE(GLineEndHasLF());
    EXPECT_EQ(GGetOSKind(), 0);

    const uint16_t unit = 0x0102;
    unsigned char first;
    std::memcpy(&first, &unit, 1);
    EXPECT_EQ(GGetByteOrder(), first == 0x02 ? 0 : 1);
}

TEST(GPlatformAnswers, BundleIdentifierIsEmpty)
{
    GBuffer out("left over");
    GGetBundleIdentifier(out);
    EXPECT_TRUE(out.IsEmpty());
}

// Milliseconds that the sleep took on the monotonic clock.
int64_t SleepTook(int32_t ms)
{
    const auto start = std::chrono::steady_clock::now();
    GSleepMilliseconds(ms);
    const auto took = std::chrono::steady_clock::now() - start;
    return std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
}

// Zero and negative durations return at once; a positive one sleeps at least that long. The upper
// bounds are generous, for a loaded machine; they catch a duration read in the wrong unit.
TEST(GPlatformAnswers, SleepLastsTheGivenMilliseconds)
{
    for (int32_t ms : {0, -1, -2147483647 - 1})
        EXPECT_LT(SleepTook(ms), 1000) << ms;
    const int64_t took = SleepTook(30);
    EXPECT_GE(took, 30);
    EXPECT_LT(took, 3000);
}

bool Identity(const char16_t* text, size_t length, std::u16string& nfc)
{
    nfc.assign(text, length);
    return true;
}

TEST(GPlatformAnswers, NormalizerHookIsSetAndCleared)
{
    EXPECT_EQ(GGetNormalizer(), nullptr);
    GSetNormalizer(Identity);
    EXPECT_EQ(GGetNormalizer(), &Identity);
    GClearNormalizer();
    EXPECT_EQ(GGetNormalizer(), nullptr);
}

}  // namespace
