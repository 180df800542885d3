#pragma once

#include <string>

#include "AnalyticsClient.h"
#include "AnalyticsRecord.h"
#include "AnalyticsStore.h"

// The usage-analytics client: records into its SQLite store at the configured path and sends the
// records as JSON batches to the configured http(s) URL whenever it synchronises (on a start with
// synchronisation, and on the stop, within its time-out). Sent records leave the store only once
// the service accepted them.
class StoreAnalyticsClient : public AnalyticsClient {
public:
    void Initialize(const AnalyticsConfiguration& configuration, const AnalyticsCompletion& done) override;
    void Start(const AnalyticsConfiguration& configuration, const AnalyticsCompletion& done, bool synchronize,
               bool inProductMessages) override;
    void StopAndSync(int32_t timeoutSeconds, const AnalyticsCompletion& done) override;
    void TrackEvent(CFStringRef name, CFStringRef category, CFNumberRef value, CFStringRef sessionId,
                    const AnalyticsCompletion& done) override;
    void SetPrivacyMode(int32_t mode, const AnalyticsCompletion& done) override;
    void SetCustomProperty(int32_t index, CFStringRef value, const AnalyticsCompletion& done) override;

private:
    AnalyticsStatus Configure(const AnalyticsConfiguration& configuration);
    AnalyticsStatus Record(AnalyticsRecord record);
    AnalyticsStatus Synchronize(int64_t timeoutMs);

    bool configured_ = false;
    bool started_ = false;
    int32_t privacyMode_ = 2;  // records nothing until told otherwise
    std::string url_;
    AnalyticsText storePath_;
    AnalyticsProduct product_;
    AnalyticsStore store_;
};
