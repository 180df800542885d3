// Implements nested starts and stops: the first start runs the start steps, and a failed start is
// undone by the stop steps of the steps it reached.

#include "GStartStopSequence.h"

#include <cstring>

#include "base/messages/GException.h"
#include "GTrace.h"

bool GStartStopSequence::Start()
{
    if (count_ > 0) {
        ++count_;
        return true;
    }
    if (!RunStartSteps())
        return false;
    count_ = 1;
    return true;
}

bool GStartStopSequence::RunStartSteps()
{
    size_t step = 0;
    failedStep_ = nullptr;
    try {
        for (; step < startCount_; ++step) {
            if (!starts_[step].run()) {
                failedStep_ = starts_[step].name;
                Undo(step + 1);
                return false;
            }
        }
    } catch (...) {
        failedStep_ = starts_[step].name;
        Undo(step + 1);
        throw;
    }
    return true;
}

void GStartStopSequence::Stop()
{
    if (count_ <= 0) {
        count_ = 0;
        return;
    }
    if (--count_ > 0)
        return;
    for (size_t i = 0; i < stopCount_; ++i)
        stops_[i].run();
}

// Runs, in stop order, the stop steps of the start steps that ran (the failed one included,
// since it may have made part of its work); nothing may keep the others from running.
void GStartStopSequence::Undo(size_t reachedStarts) noexcept
{
    for (size_t i = 0; i < stopCount_; ++i) {
        if (!WasReached(stops_[i].releases, reachedStarts))
            continue;
        try {
            stops_[i].run();
        } catch (const GException& e) {
            GTraceIgnoredFailure("undoing a failed start", e.GetCode());
        } catch (...) {
            GTraceIgnoredFailure("undoing a failed start", 0);
        }
    }
}

bool GStartStopSequence::WasReached(const char* name, size_t reachedStarts) const
{
    if (!name)
        return true;
    for (size_t i = 0; i < reachedStarts; ++i) {
        if (std::strcmp(starts_[i].name, name) == 0)
            return true;
    }
    return false;
}
