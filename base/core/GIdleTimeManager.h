// Declares idle tasks and the manager that runs them in short time slices on the idle tick.

#pragma once

#include <cstdint>

#include "GSignal.h"
#include "GStopwatch.h"
#include "GTable.h"

// One short step of background work at a time.
class GIdleTask {
public:
    virtual ~GIdleTask() = default;
    virtual bool DoIdle() = 0;  // false when the task is finished
};

// Runs idle tasks in turn on the idle tick, at most every 0.25 s for about 0.05 s; listens only
// while it has tasks. Used on the thread that emits the idle tick.
class GIdleTimeManager : private GReceiver<GEmptyMessage> {
public:
    static GIdleTimeManager* GetInstance();
    static void SetInstance(GIdleTimeManager* manager);  // deletes the one installed before

    GIdleTimeManager() = default;
    ~GIdleTimeManager() override = default;

    void AddTask(GIdleTask* task);     // not owned; it stays until it finishes or is removed
    void RemoveTask(GIdleTask* task);  // before its owner destroys an unfinished task
    bool RunNextTask();                // true while tasks remain

    void Receive(uint32_t id, const GEmptyMessage& message) override;
    using GReceiver<GEmptyMessage>::IsListening;

private:
    void UpdateListening();

    GStopwatch stopwatch_;
    int32_t current_ = 0;  // index of the task run last
    GTable<GIdleTask*> tasks_;
};
