// Implements the idle-time manager: tasks run in turn on the idle tick, at most every 0.25 s and
// for about 0.05 s at a time, and the manager listens only while it has tasks.

#include "GIdleTimeManager.h"

namespace {

constexpr double kTickInterval = 0.25;  // seconds between working ticks
constexpr double kTickBudget = 0.05;    // seconds of work per tick

GIdleTimeManager* instance = nullptr;

}  // namespace

GIdleTimeManager* GIdleTimeManager::GetInstance()
{
    return instance;
}

void GIdleTimeManager::SetInstance(GIdleTimeManager* manager)
{
    if (manager == instance)
        return;
    delete instance;
    instance = manager;
}

void GIdleTimeManager::AddTask(GIdleTask* task)
{
    if (!task)
        return;
    tasks_.Append(task);
    UpdateListening();
}

// The round robin goes on with the task that followed the removed one.
void GIdleTimeManager::RemoveTask(GIdleTask* task)
{
    const int32_t index = tasks_.Find(task);
    if (index < 0)
        return;
    tasks_.RemoveAt(index);
    if (index <= current_)
        --current_;
    UpdateListening();
}

bool GIdleTimeManager::RunNextTask()
{
    if (tasks_.IsEmpty())
        return false;
    current_ = current_ + 1 < tasks_.Count() ? current_ + 1 : 0;
    GIdleTask* task = tasks_[current_];
    // Found again by value: the step may have added or removed tasks.
    if (!task->DoIdle())
        RemoveTask(task);
    return !tasks_.IsEmpty();
}

void GIdleTimeManager::Receive(uint32_t id, const GEmptyMessage&)
{
    if (id != kIdleTick || stopwatch_.GetElapsed() < kTickInterval)
        return;
    stopwatch_.Restart();
    while (RunNextTask() && stopwatch_.GetElapsed() < kTickBudget) {
    }
    UpdateListening();
}

// Listens, with the stopwatch running, exactly while there are tasks.
void GIdleTimeManager::UpdateListening()
{
    const bool listening = IsListening(kIdleTick);
    if (tasks_.IsEmpty() && listening) {
        stopwatch_.Stop();
        StopListening(kIdleTick);
    } else if (!tasks_.IsEmpty() && !listening) {
        Listen(kIdleTick);
        stopwatch_.Start();
    }
}
