#pragma once

// Elapsed seconds on the system's up-time clock; stopping keeps the time counted so far.
class GStopwatch {
public:
    void Start();      // when stopped: runs on from the time accumulated so far
    void Stop();       // when running: adds the running time to the accumulated time
    double Restart();  // runs from 0; returns the up-time it started at
    double GetElapsed() const;

private:
    double startTime_ = 0;
    double accumulated_ = 0;
    bool running_ = false;
};

// The system's up-time in seconds (monotonic, unaffected by clock changes).
double GUpTimeSeconds();

// Replaces the up-time source (tests drive time by hand); null restores the system clock.
// Returns the source installed before.
using GUpTimeSource = double (*)();
GUpTimeSource GSetUpTimeSource(GUpTimeSource source);
