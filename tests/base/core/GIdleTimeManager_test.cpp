#include "base/core/GIdleTimeManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "FakeUpTime.h"

namespace {

// Powers of two, so that sums of them on the fake clock are exact.
constexpr double kInterval = 0.25;
constexpr double kOverBudget = 0.0625;  // one step uses up a tick's budget
constexpr double kShortStep = 0.015625;

void IdleTick()
{
    GSignalRegistry::GetOrCreate(kIdleTick)->Emit(GEmptyMessage());
}

// Logs its name per step, takes `cost` seconds of fake time, finishes after `steps` steps.
class ScriptedTask : public GIdleTask {
public:
    ScriptedTask(char name, std::string* log, int steps = 1000, double cost = kOverBudget)
        : name_(name), log_(log), steps_(steps), cost_(cost)
    {
    }

    bool DoIdle() override
    {
        *log_ += name_;
        FakeUpTime::Advance(cost_);
        if (onStep)
            onStep();
        return --steps_ > 0;
    }

    std::function<void()> onStep;

private:
    char name_;
    std::string* log_;
    int steps_;
    double cost_;
};

class IdleTimeManagerTest : public ::testing::Test {
protected:
    // Ticks kInterval apart, each one due.
    void WorkingTicks(int n)
    {
        for (int i = 0; i < n; ++i) {
            FakeUpTime::Advance(kInterval);
            IdleTick();
        }
    }

    FakeUpTime clock;
    std::string log;
    GIdleTimeManager manager;
};

TEST_F(IdleTimeManagerTest, TasksRunInTurnOneSlicePerDueTick)
{
    ScriptedTask a('A', &log), b('B', &log), c('C', &log);
    manager.AddTask(&a);
    manager.AddTask(&b);
    manager.AddTask(&c);
    EXPECT_TRUE(manager.IsListening(kIdleTick));
    IdleTick();  // not yet due
    EXPECT_EQ(log, "");
    WorkingTicks(4);
    EXPECT_EQ(log, "BCAB");
    // The last working tick began less than 0.25 s ago.
    FakeUpTime::Advance(kInterval - kOverBudget - kShortStep);
    IdleTick();
    EXPECT_EQ(log, "BCAB");
}

TEST_F(IdleTimeManagerTest, ShortStepsFillTheTickBudget)
{
    ScriptedTask a('A', &log, 1000, kShortStep), b('B', &log, 1000, kShortStep);
    manager.AddTask(&a);
    manager.AddTask(&b);
    WorkingTicks(1);
    EXPECT_EQ(log, "BABA");  // 4 steps of 1/64 s pass 0.05 s
}

// Tasks A, B, C after ticks that ran B, C, A: B is next. Whichever task leaves, the turn passes on
// to the task that followed the one run last, and none is skipped.
TEST_F(IdleTimeManagerTest, RemovingATaskKeepsTheTurnOrder)
{
    struct Case {
        const char* what;
        int removed;       // index into A, B, C; -1: a task never added
        const char* next;  // the next three working ticks
    };
    const Case cases[] = {
        {"the task that runs next", 1, "CAC"},
        {"the task that ran last", 0, "BCB"},
        {"a task later in turn", 2, "BAB"},
        {"a task never added", -1, "BCA"},
    };
    for (const Case& c : cases) {
        GIdleTimeManager turns;
        ScriptedTask a('A', &log), b('B', &log), x('C', &log), stranger('S', &log);
        GIdleTask* tasks[3] = {&a, &b, &x};
        for (GIdleTask* task : tasks)
            turns.AddTask(task);
        WorkingTicks(3);
        log.clear();
        turns.RemoveTask(c.removed < 0 ? &stranger : tasks[c.removed]);
        WorkingTicks(3);
        EXPECT_EQ(log, c.next) << c.what;
        log.clear();
    }
}

TEST_F(IdleTimeManagerTest, AFinishedTaskIsDroppedAndTheNextInTurnFollows)
{
    ScriptedTask a('A', &log), b('B', &log, 1), c('C', &log);
    manager.AddTask(&a);
    manager.AddTask(&b);
    manager.AddTask(&c);
    WorkingTicks(4);
    EXPECT_EQ(log, "BCAC");
}

TEST_F(IdleTimeManagerTest, AStepMayRemoveItselfOrAddTasks)
{
    ScriptedTask a('A', &log), b('B', &log), c('C', &log);
    a.onStep = [&] {
        manager.RemoveTask(&a);
        manager.AddTask(&c);
    };
    manager.AddTask(&a);
    manager.AddTask(&b);
    WorkingTicks(4);
    EXPECT_EQ(log, "BABC");  // after A leaves, the turn passes to B, which followed it
}

TEST_F(IdleTimeManagerTest, ListensOnlyWhileTasksExistAndCountsOnlyListeningTime)
{
    ScriptedTask a('A', &log, 1, kShortStep);
    EXPECT_FALSE(manager.IsListening(kIdleTick));
    manager.AddTask(&a);
    WorkingTicks(1);
    EXPECT_EQ(log, "A");
    EXPECT_FALSE(manager.IsListening(kIdleTick));

    // The time while nothing listened does not count: the stopwatch continues from its last reading.
    FakeUpTime::Advance(100.0);
    ScriptedTask b('B', &log, 1, kShortStep);
    manager.AddTask(&b);
    EXPECT_TRUE(manager.IsListening(kIdleTick));
    IdleTick();
    EXPECT_EQ(log, "A");
    FakeUpTime::Advance(kInterval - kShortStep);
    IdleTick();
    EXPECT_EQ(log, "AB");
    EXPECT_FALSE(manager.IsListening(kIdleTick));
}

TEST(GIdleTimeManagerInstance, SetInstanceReplacesAndDeletes)
{
    FakeUpTime clock;
    std::string log;
    ScriptedTask task('T', &log);
    auto* first = new GIdleTimeManager;
    first->AddTask(&task);
    GIdleTimeManager::SetInstance(first);
    EXPECT_EQ(GIdleTimeManager::GetInstance(), first);
    GIdleTimeManager::SetInstance(nullptr);  // deletes it, which stops its listening
    EXPECT_EQ(GIdleTimeManager::GetInstance(), nullptr);
    FakeUpTime::Advance(kInterval);
    IdleTick();
    EXPECT_EQ(log, "");
}

}  // namespace
