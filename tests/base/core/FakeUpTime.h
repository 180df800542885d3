#pragma once

#include "base/core/GStopwatch.h"

// Replaces the up-time clock for the scope; time moves only when a test moves it.
class FakeUpTime {
public:
    FakeUpTime() : previous_(GSetUpTimeSource(Now)) { now = 1000.0; }
    ~FakeUpTime() { GSetUpTimeSource(previous_); }
    FakeUpTime(const FakeUpTime&) = delete;
    FakeUpTime& operator=(const FakeUpTime&) = delete;

    static void Advance(double seconds) { now += seconds; }

    static inline double now = 1000.0;

private:
    static double Now() { return now; }
    GUpTimeSource previous_;
};
