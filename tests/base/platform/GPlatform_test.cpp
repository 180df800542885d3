#include "base/platform/GPlatform.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "base/core/GByteHelpers.h"
#include "base/text/GPlatformEncoding.h"
#include "base/platform/GProcessInfo.h"
#include "compat/macos/ProcessCompat.h"

namespace {

bool PlatformInstalled()
{
    return GProcessInfo::GetInstance() != nullptr;
}

TEST(GPlatform, StartsAreCountedAndAnUnbalancedStopStaysAtZero)
{
    ASSERT_FALSE(PlatformInstalled());
    GSetLineEndMode(false, true);

    EXPECT_TRUE(GPlatformInit());
    ASSERT_TRUE(PlatformInstalled());
    GProcessInfo* first = GProcessInfo::GetInstance();
    EXPECT_TRUE(GLineEndEmitsCR());
    EXPECT_FALSE(GLineEndEmitsLF());
    EXPECT_NE(GPlatformEncodingFactory::GetInstance(), nullptr);

    EXPECT_TRUE(GPlatformInit());
    EXPECT_EQ(GProcessInfo::GetInstance(), first) << "a nested start makes nothing new";
    GPlatformExit();
    EXPECT_EQ(GProcessInfo::GetInstance(), first);
    GPlatformExit();
    EXPECT_FALSE(PlatformInstalled());
    EXPECT_EQ(GPlatformEncodingFactory::GetInstance(), nullptr);

    // A third stop must not leave a debt that swallows the next start.
    GPlatformExit();
    EXPECT_TRUE(GPlatformInit());
    EXPECT_TRUE(PlatformInstalled());
    GPlatformExit();
    EXPECT_FALSE(PlatformInstalled());
}

// Restores the process's open-file limits when the test ends.
struct SavedFileLimit {
    SavedFileLimit() { getrlimit(RLIMIT_NOFILE, &saved); }
    ~SavedFileLimit() { setrlimit(RLIMIT_NOFILE, &saved); }
    rlimit saved{};
};

TEST(GPlatform, StartRaisesTheOpenFileLimitToTheLargestAllowed)
{
    SavedFileLimit restore;
    int32_t maximum = 0;
    ASSERT_TRUE(ProcessCompatGetMaxFilesPerProcess(maximum));
    ASSERT_GT(maximum, 64);
    if (restore.saved.rlim_max != RLIM_INFINITY) {
        EXPECT_EQ(rlim_t(maximum), restore.saved.rlim_max);
    }

    rlimit low = restore.saved;
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);

    GPlatformInit();
    rlimit raised{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &raised), 0);
    EXPECT_EQ(raised.rlim_cur, rlim_t(maximum));
    EXPECT_EQ(raised.rlim_max, restore.saved.rlim_max) << "the hard limit stays as it was";
    GPlatformExit();
}

}  // namespace
