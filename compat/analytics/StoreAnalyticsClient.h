#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AnalyticsClient.h"
#include "AnalyticsRecord.h"
#include "AnalyticsStore.h"

// The usage-analytics client: records into its SQLite store at the configured path and sends the
// records as JSON batches to the configured http(s) URL whenever it synchronises (on a start with
// synchronisation, and on the stop, within its time-out). Sent records leave the store only once
// the service accepted them. Synchronisation runs on one sending thread of its own, so a slow or
// silent service never holds up the caller.
class StoreAnalyticsClient : public AnalyticsClient {
public:
    StoreAnalyticsClient() = default;
    ~StoreAnalyticsClient() override;  // lets the synchronisations asked for end first
    StoreAnalyticsClient(const StoreAnalyticsClient&) = delete;
    StoreAnalyticsClient& operator=(const StoreAnalyticsClient&) = delete;

    void Initialize(const AnalyticsConfiguration& configuration, const AnalyticsCompletion& done) override;
    void Start(const AnalyticsConfiguration& configuration, const AnalyticsCompletion& done, bool synchronize,
               bool inProductMessages) override;
    void StopAndSync(int32_t timeoutSeconds, const AnalyticsCompletion& done) override;
    // How long the synchronisation a start asks for may take (10 s); the tests' build of the agent
    // sets a shorter bound.
    static void SetStartSyncTimeoutMs(int64_t milliseconds);
    void TrackEvent(CFStringRef name, CFStringRef category, CFNumberRef value, CFStringRef sessionId,
                    const AnalyticsCompletion& done) override;
    void SetPrivacyMode(int32_t mode, const AnalyticsCompletion& done) override;
    void SetCustomProperty(int32_t index, CFStringRef value, const AnalyticsCompletion& done) override;
    void BeginRecordGroup() override;
    void CommitRecordGroup() override;
    void WaitForSynchronization() override;

private:
    struct SyncRequest {
        std::string url;
        int64_t deadlineMs;
        AnalyticsCompletion done;
    };

    AnalyticsStatus Configure(const AnalyticsConfiguration& configuration);
    AnalyticsStatus Record(AnalyticsRecord record);
    AnalyticsStatus WritePending();
    // Reports at once what keeps a synchronisation from starting; otherwise the sending thread reports.
    void RequestSync(int64_t timeoutMs, AnalyticsCompletion done);
    void SendRequests();
    void EndSendingThread();
    AnalyticsStatus Synchronize(const SyncRequest& request);

    // The caller's thread only.
    bool configured_ = false;
    bool started_ = false;
    int32_t privacyMode_ = 2;  // records nothing until told otherwise
    std::string url_;
    AnalyticsText storePath_;
    AnalyticsProduct product_;
    bool grouping_ = false;
    std::vector<AnalyticsRecord> pending_;  // recorded in the open group

    std::mutex storeMutex_;  // held only for store operations, never while sending
    AnalyticsStore store_;

    std::mutex requestMutex_;
    std::condition_variable requestsChanged_;
    std::deque<SyncRequest> requests_;
    bool stopping_ = false;
    std::thread sender_;  // started by the first synchronisation
};
