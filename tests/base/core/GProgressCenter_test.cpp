#include "base/core/GProgressCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/messages/GException.h"
#include "base/core/GProgressDisplay.h"

namespace {

// Records its hook calls; notes its own destruction.
class RecordingDisplay : public GProgressDisplay {
public:
    explicit RecordingDisplay(bool* destroyed = nullptr) : destroyed_(destroyed) {}
    ~RecordingDisplay() override
    {
        if (destroyed_)
            *destroyed_ = true;
    }

    int positionCalls = 0;
    int rangeCalls = 0;
    int textCalls = 0;

protected:
    void OnPositionChanged(int32_t) override { ++positionCalls; }
    void OnRangeChanged(int32_t) override { ++rangeCalls; }
    void OnTextChanged() override { ++textCalls; }

private:
    bool* destroyed_;
};

TEST(GProgressDisplay, HooksRunOnlyOnChangeAndPositionOnlyMovesForward)
{
    RecordingDisplay display;
    display.SetRange(100);
    display.SetRange(100);
    EXPECT_EQ(display.rangeCalls, 1);

    display.SetText(GString("Copying"));
    display.SetText(GString("Copying"));
    display.SetText(GString("Moving"));
    EXPECT_EQ(display.textCalls, 2);
    EXPECT_EQ(display.GetText(), GString("Moving"));

    display.SetPosition(10);
    display.SetPosition(10);
    display.SetPosition(5);
    EXPECT_EQ(display.GetPosition(), 10);
    EXPECT_EQ(display.positionCalls, 1);

    display.ResetPosition();
    EXPECT_EQ(display.GetPosition(), -1);
    EXPECT_EQ(display.positionCalls, 1);
    display.SetPosition(0);
    EXPECT_EQ(display.GetPosition(), 0);
    EXPECT_EQ(display.positionCalls, 2);
}

TEST(GDefaultProgressCenter, NestedRangesGiveTheOverallFractionAndDriveTheDisplay)
{
    GDefaultProgressCenter center;
    auto* display = new RecordingDisplay;
    display->SetRange(1000);
    center.SetDisplay(display);
    EXPECT_DOUBLE_EQ(center.GetOverallFraction(), 1.0);

    center.BeginRange(1.0);
    center.BeginRange(0.5);
    EXPECT_DOUBLE_EQ(center.GetOverallFraction(), 0.0);
    center.EndRange();
    EXPECT_DOUBLE_EQ(center.GetOverallFraction(), 0.5);
    EXPECT_EQ(display->GetPosition(), 500);

    center.BeginRange(0.25);
    center.BeginRange(0.5);  // half of a quarter of the outer range
    center.EndRange();
    EXPECT_DOUBLE_EQ(center.GetOverallFraction(), 0.625);
    EXPECT_EQ(display->GetPosition(), 625);
    center.EndRange();

    center.BeginRange(0.5);  // closed shares past 1 leave the parent done
    center.EndRange();
    EXPECT_DOUBLE_EQ(center.GetOverallFraction(), 1.0);
    center.EndRange();
    EXPECT_DOUBLE_EQ(center.GetOverallFraction(), 1.0);
    EXPECT_EQ(display->GetPosition(), 1000);

    // Ending a range that was never begun is ignored.
    display->ResetPosition();
    center.EndRange();
    EXPECT_EQ(display->GetPosition(), -1);
    EXPECT_DOUBLE_EQ(center.GetOverallFraction(), 1.0);
}

TEST(GDefaultProgressCenter, FractionsOutsideIntRangeAreClampedForTheDisplay)
{
    GDefaultProgressCenter center;
    auto* display = new RecordingDisplay;
    display->SetRange(100);
    center.SetDisplay(display);
    center.BeginRange(1e12);
    center.BeginRange(1.0);
    center.EndRange();
    EXPECT_EQ(display->GetPosition(), INT32_MAX);
    center.EndRange();
}

// Two threads hold open stacks at once; each sees only its own.
TEST(GDefaultProgressCenter, EachThreadHasItsOwnStack)
{
    GDefaultProgressCenter center;
    std::atomic<int> opened{0};
    std::atomic<int> closed{0};
    auto work = [&](double inner, double* seen) {
        center.BeginRange(1.0);
        center.BeginRange(inner);
        ++opened;
        while (opened < 2)
            std::this_thread::yield();
        center.EndRange();
        ++closed;
        while (closed < 2)
            std::this_thread::yield();
        *seen = center.GetOverallFraction();
        center.EndRange();
    };
    double seenA = 0;
    double seenB = 0;
    std::thread a(work, 0.5, &seenA);
    std::thread b(work, 0.25, &seenB);
    a.join();
    b.join();
    EXPECT_DOUBLE_EQ(seenA, 0.5);
    EXPECT_DOUBLE_EQ(seenB, 0.25);
    EXPECT_DOUBLE_EQ(center.GetOverallFraction(), 1.0);
}

TEST(GDefaultProgressCenter, ACancelRequestedFromAnotherThreadCancelsOnce)
{
    GDefaultProgressCenter center;
    std::thread([&] { center.RequestCancel(); }).join();
    EXPECT_THROW(center.BeginRange(1.0), GAbortException);
    EXPECT_DOUBLE_EQ(center.GetOverallFraction(), 1.0);  // nothing was pushed
    center.BeginRange(1.0);
    center.RequestCancel();
    EXPECT_THROW(center.CheckCancel(), GAbortException);
    EXPECT_NO_THROW(center.CheckCancel());
    center.EndRange();
}

TEST(GProgressCenter, ReplacingTheDisplayDeletesOnlyADroppedOwnedOne)
{
    bool firstGone = false;
    bool secondGone = false;
    auto* first = new RecordingDisplay(&firstGone);
    auto* second = new RecordingDisplay(&secondGone);
    {
        GDefaultProgressCenter center;
        center.SetDisplay(first);
        center.SetDisplay(first);  // the same display: kept
        EXPECT_FALSE(firstGone);
        center.SetDisplay(second);
        EXPECT_TRUE(firstGone);
        EXPECT_EQ(center.GetDisplay(), second);

        center.SetOwnsDisplay(false);
        center.SetDisplay(nullptr);
        EXPECT_FALSE(secondGone);
        center.SetOwnsDisplay(true);
        center.SetDisplay(second);
    }
    EXPECT_TRUE(secondGone);  // the center deletes the display it owns
}

TEST(GProgressCenter, SetInstanceDeletesTheCenterItReplaces)
{
    auto* center = new GDefaultProgressCenter;
    bool gone = false;
    center->SetDisplay(new RecordingDisplay(&gone));
    GProgressCenter::SetInstance(center);
    GProgressCenter::SetInstance(center);
    EXPECT_EQ(GProgressCenter::GetInstance(), center);
    EXPECT_FALSE(gone);
    GProgressCenter::SetInstance(nullptr);
    EXPECT_EQ(GProgressCenter::GetInstance(), nullptr);
    EXPECT_TRUE(gone);
}

}  // namespace
