#include "GPlatformAnswers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "GBuffer.h"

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

TEST(GPlatformAnswers, SleepReturnsForZeroAndNegativeDurations)
{
    for (int32_t ms : {0, -1, -2147483647 - 1})
        GSleepMilliseconds(ms);
    GSleepMilliseconds(1);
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
