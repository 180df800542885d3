// Declares the agent's usage tracker and the process-wide slot that holds the current one.

#pragma once

#include <cstdint>

#include "base/core/GNonCopyable.h"
#include "base/text/GString.h"

// The agent's usage tracker: decides which usage requests reach the usage-analytics client.
class GsaTracker : public GNonCopyable {
public:
    virtual ~GsaTracker() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void SetPrivacyMode(int32_t mode) = 0;
    virtual void SetCustomProperty(int32_t index, const GString& value) = 0;
    virtual bool IsStarted() = 0;
    virtual void TrackEvent(const GString& category, const GString& name) = 0;
};

// The process-wide current tracker, owned; none at start. SetTracker deletes the one held so far.
void SetTracker(GsaTracker* tracker);
GsaTracker* GetTracker();
