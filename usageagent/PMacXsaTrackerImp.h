#pragma once

#include <memory>

#include "GsaTracker.h"

class GPathName;
class TrackerConfig;

// The tracker over the usage-analytics client: starts only under privacy mode 1 or 2, passes events
// only while started, and stops the client with synchronisation before it goes.
class PMacXsaTrackerImp : public GsaTracker {
public:
    // Initialises the client with this configuration and sets privacy mode 0.
    PMacXsaTrackerImp(const GString& productId, const GString& url, const GString& productEdition,
                      const GString& productVersion, const GString& productBuildNumber, const GString& productLanguage,
                      const GPathName& filePath);
    ~PMacXsaTrackerImp() override;

    void Start() override;
    void Stop() override;
    void SetPrivacyMode(int32_t mode) override;
    void SetCustomProperty(int32_t index, const GString& value) override;
    bool IsStarted() override;
    void TrackEvent(const GString& category, const GString& name) override;

    // How long a stop waits for the client to hand on what it recorded (10 s); the tests' build of
    // the agent sets a shorter bound.
    static void SetStopTimeoutSeconds(int32_t seconds);

private:
    bool started_ = false;
    int32_t privacyMode_ = 0;
    std::unique_ptr<TrackerConfig> config_;
};
