// Implements the stopwatch and the up-time clock, which reads the system's monotonic clock
// unless a test has installed its own source.

#include "GStopwatch.h"

#include <time.h>

#include <atomic>

namespace {

double SystemUpTime()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

std::atomic<GUpTimeSource> upTimeSource{SystemUpTime};

}  // namespace

double GUpTimeSeconds()
{
    return upTimeSource.load()();
}

GUpTimeSource GSetUpTimeSource(GUpTimeSource source)
{
    return upTimeSource.exchange(source ? source : SystemUpTime);
}

void GStopwatch::Start()
{
    if (running_)
        return;
    running_ = true;
    startTime_ = GUpTimeSeconds();
}

void GStopwatch::Stop()
{
    if (!running_)
        return;
    running_ = false;
    accumulated_ += GUpTimeSeconds() - startTime_;
}

double GStopwatch::Restart()
{
    running_ = true;
    accumulated_ = 0;
    startTime_ = GUpTimeSeconds();
    return startTime_;
}

double GStopwatch::GetElapsed() const
{
    return running_ ? accumulated_ + (GUpTimeSeconds() - startTime_) : accumulated_;
}
