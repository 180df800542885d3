// Implements the slot of the current usage tracker; setting a new tracker deletes the old one.

#include "GsaTracker.h"

namespace {
GsaTracker* currentTracker = nullptr;
}

void SetTracker(GsaTracker* tracker)
{
    // The new one is in place before the old one goes, so no caller ever sees a deleted tracker.
    GsaTracker* previous = currentTracker;
    currentTracker = tracker;
    delete previous;
}

GsaTracker* GetTracker()
{
    return currentTracker;
}
