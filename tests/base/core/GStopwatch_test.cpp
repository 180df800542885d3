#include "base/core/GStopwatch.h"

#include <gtest/gtest.h>

#include "FakeUpTime.h"

namespace {

TEST(GStopwatch, CountsOnlyTheRunningTime)
{
    FakeUpTime clock;
    GStopwatch watch;
    EXPECT_EQ(watch.GetElapsed(), 0.0);
    watch.Start();
    clock.Advance(1.0);
    watch.Stop();
    clock.Advance(0.5);
    EXPECT_EQ(watch.GetElapsed(), 1.0);
    watch.Start();
    clock.Advance(1.0);
    EXPECT_EQ(watch.GetElapsed(), 2.0);
}

TEST(GStopwatch, RepeatedStartsAndStopsChangeNothing)
{
    FakeUpTime clock;
    GStopwatch watch;
    watch.Stop();
    watch.Start();
    clock.Advance(1.0);
    watch.Start();  // does not restart the running period
    clock.Advance(1.0);
    watch.Stop();
    watch.Stop();
    EXPECT_EQ(watch.GetElapsed(), 2.0);
}

TEST(GStopwatch, RestartRunsFromZeroAndReturnsItsStart)
{
    FakeUpTime clock;
    GStopwatch watch;
    watch.Start();
    clock.Advance(3.0);
    watch.Stop();
    EXPECT_EQ(watch.Restart(), FakeUpTime::now);
    clock.Advance(0.25);
    EXPECT_EQ(watch.GetElapsed(), 0.25);
}

TEST(GStopwatch, SystemUpTimeIsRestoredAndMonotonic)
{
    {
        FakeUpTime clock;
    }
    const double first = GUpTimeSeconds();
    EXPECT_NE(first, FakeUpTime::now);
    EXPECT_GE(GUpTimeSeconds(), first);
}

}  // namespace
