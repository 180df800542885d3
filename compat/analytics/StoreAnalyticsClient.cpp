// Implements the usage-analytics client over its store: which records each privacy mode keeps,
// and synchronising in batches of the oldest records within a deadline. A batch leaves the store
// only after the service accepted it.

#include "StoreAnalyticsClient.h"

#include <chrono>
#include <utility>
#include <vector>

#include "AnalyticsBatch.h"
#include "AnalyticsSender.h"

namespace {

constexpr int32_t kFirstPropertyIndex = 1;
constexpr int32_t kLastPropertyIndex = 20;
constexpr int32_t kBatchSize = 100;
// The caller of a start gives no time-out for its synchronisation, so it gets the same bound as
// the agent's stop.
int64_t startSyncTimeoutMs = 10000;

// The highest privacy mode under which each kind of record is still recorded (mode 2 records nothing).
struct KindRule {
    const char* kind;
    int32_t highestMode;
};
constexpr KindRule kKindRules[] = {
    {kAnalyticsStartKind, 1},
    {kAnalyticsStopKind, 1},
    {kAnalyticsEventKind, 0},
    {kAnalyticsPropertyKind, 0},
};

bool IsRecordedUnder(const std::string& kind, int32_t mode)
{
    for (const KindRule& rule : kKindRules)
        if (kind == rule.kind)
            return mode <= rule.highestMode;
    return false;
}

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void Report(const AnalyticsCompletion& done, AnalyticsStatus status)
{
    if (done)
        done(status);
}

// The first failure of two steps, or Done when neither failed.
AnalyticsStatus Then(AnalyticsStatus first, AnalyticsStatus second)
{
    return first != AnalyticsStatus::Done ? first : second;
}

}  // namespace

StoreAnalyticsClient::~StoreAnalyticsClient()
{
    EndSendingThread();
}

// The thread finishes the requests it has; a later request starts a new one.
void StoreAnalyticsClient::EndSendingThread()
{
    {
        std::lock_guard<std::mutex> lock(requestMutex_);
        stopping_ = true;
    }
    requestsChanged_.notify_all();
    if (sender_.joinable())
        sender_.join();
    std::lock_guard<std::mutex> lock(requestMutex_);
    stopping_ = false;
}

AnalyticsStatus StoreAnalyticsClient::Configure(const AnalyticsConfiguration& configuration)
{
    configured_ = true;
    url_ = AnalyticsTextOf(configuration.url).value_or(std::string());
    product_ = AnalyticsProduct{
        AnalyticsTextOf(configuration.productId),          AnalyticsTextOf(configuration.productVersion),
        AnalyticsTextOf(configuration.productBuildNumber), AnalyticsTextOf(configuration.productEdition),
        AnalyticsTextOf(configuration.productLanguage),    configuration.multiSession};
    const AnalyticsText path = AnalyticsTextOf(configuration.filePath);
    WritePending();  // the group's records belong to the store they were made for
    std::lock_guard<std::mutex> lock(storeMutex_);
    if (path && path == storePath_ && store_.IsOpen())
        return AnalyticsStatus::Done;
    storePath_ = path;
    store_.Close();
    return path ? store_.Open(*path) : AnalyticsStatus::NotConfigured;
}

AnalyticsStatus StoreAnalyticsClient::Record(AnalyticsRecord record)
{
    if (!configured_)
        return AnalyticsStatus::NotConfigured;
    if (!IsRecordedUnder(record.kind, privacyMode_))
        return AnalyticsStatus::Withheld;
    std::lock_guard<std::mutex> lock(storeMutex_);
    if (!store_.IsOpen())
        return AnalyticsStatus::NotConfigured;
    record.time = NowMs();
    record.product = product_;
    if (!grouping_)
        return store_.Append(record);
    pending_.push_back(std::move(record));
    return AnalyticsStatus::Done;
}

AnalyticsStatus StoreAnalyticsClient::WritePending()
{
    if (pending_.empty())
        return AnalyticsStatus::Done;
    std::lock_guard<std::mutex> lock(storeMutex_);
    const AnalyticsStatus written = store_.AppendAll(pending_);
    pending_.clear();
    return written;
}

void StoreAnalyticsClient::BeginRecordGroup()
{
    grouping_ = true;
}

void StoreAnalyticsClient::CommitRecordGroup()
{
    WritePending();
    grouping_ = false;
}

void StoreAnalyticsClient::RequestSync(int64_t timeoutMs, AnalyticsCompletion done)
{
    WritePending();  // what was recorded before the request is part of it
    AnalyticsStatus refused = AnalyticsStatus::Done;
    if (privacyMode_ == 2)
        refused = AnalyticsStatus::Withheld;
    else if (std::lock_guard<std::mutex> lock(storeMutex_); !store_.IsOpen())
        refused = AnalyticsStatus::NotConfigured;
    else if (!IsAnalyticsAddress(url_))
        refused = AnalyticsStatus::BadAddress;
    if (refused != AnalyticsStatus::Done) {
        Report(done, refused);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(requestMutex_);
        requests_.push_back(SyncRequest{url_, NowMs() + timeoutMs, std::move(done)});
        if (!sender_.joinable())
            sender_ = std::thread([this] { SendRequests(); });
    }
    requestsChanged_.notify_all();
}

// The sending thread: one request after the other, in the order they were asked for.
void StoreAnalyticsClient::SendRequests()
{
    std::unique_lock<std::mutex> lock(requestMutex_);
    for (;;) {
        requestsChanged_.wait(lock, [this] { return stopping_ || !requests_.empty(); });
        if (requests_.empty())
            return;
        SyncRequest request = std::move(requests_.front());
        requests_.pop_front();
        lock.unlock();
        Report(request.done, Synchronize(request));
        lock.lock();
    }
}

// The thread ends here too: it must not outlive the libraries it uses, whose clean-up runs at
// the process's exit before the client's destructor would.
void StoreAnalyticsClient::WaitForSynchronization()
{
    WritePending();
    EndSendingThread();
}

// The store is locked only to read a batch and to remove it, never while the batch is on its way;
// a batch read from a store that was replaced meanwhile is not removed from the new one.
AnalyticsStatus StoreAnalyticsClient::Synchronize(const SyncRequest& request)
{
    std::vector<AnalyticsRecord> batch;
    for (;;) {
        uint64_t opening = 0;
        {
            std::lock_guard<std::mutex> lock(storeMutex_);
            opening = store_.GetOpenings();
            if (AnalyticsStatus read = store_.ReadOldest(kBatchSize, batch); read != AnalyticsStatus::Done)
                return read;
        }
        if (batch.empty())
            return AnalyticsStatus::Done;
        const int64_t remaining = request.deadlineMs - NowMs();
        if (remaining <= 0)
            return AnalyticsStatus::TimedOut;
        if (AnalyticsStatus sent = PostAnalyticsBatch(request.url, EncodeAnalyticsBatch(batch), remaining);
            sent != AnalyticsStatus::Done)
            return sent;
        std::lock_guard<std::mutex> lock(storeMutex_);
        if (store_.GetOpenings() != opening)
            return AnalyticsStatus::StoreFailed;
        if (AnalyticsStatus removed = store_.RemoveThrough(batch.back().id); removed != AnalyticsStatus::Done)
            return removed;
    }
}

void StoreAnalyticsClient::Initialize(const AnalyticsConfiguration& configuration, const AnalyticsCompletion& done)
{
    Report(done, Configure(configuration));
}

void StoreAnalyticsClient::Start(const AnalyticsConfiguration& configuration, const AnalyticsCompletion& done,
                                 bool synchronize, bool /*inProductMessages: nothing is ever shown*/)
{
    AnalyticsStatus status = Configure(configuration);
    if (!started_) {
        started_ = true;
        AnalyticsRecord start;
        start.kind = kAnalyticsStartKind;
        status = Then(status, Record(start));
    }
    if (!synchronize || status != AnalyticsStatus::Done) {
        Report(done, status);
        return;
    }
    RequestSync(startSyncTimeoutMs, done);
}

void StoreAnalyticsClient::SetStartSyncTimeoutMs(int64_t milliseconds)
{
    startSyncTimeoutMs = milliseconds;
}

void StoreAnalyticsClient::StopAndSync(int32_t timeoutSeconds, const AnalyticsCompletion& done)
{
    if (!started_) {
        Report(done, AnalyticsStatus::NotStarted);
        return;
    }
    started_ = false;
    AnalyticsRecord stop;
    stop.kind = kAnalyticsStopKind;
    const AnalyticsStatus recorded = Record(stop);
    if (recorded != AnalyticsStatus::Done && recorded != AnalyticsStatus::Withheld) {
        Report(done, recorded);
        return;
    }
    RequestSync(int64_t(timeoutSeconds) * 1000, done);
}
void StoreAnalyticsClient::TrackEvent(CFStringRef name, CFStringRef category, CFNumberRef value,
                                      CFStringRef /*sessionId: one session per start*/, const AnalyticsCompletion& done)
{
    if (!started_) {
        Report(done, AnalyticsStatus::NotStarted);
        return;
    }
    AnalyticsRecord event;
    event.kind = kAnalyticsEventKind;
    event.category = AnalyticsTextOf(category);
    event.name = AnalyticsTextOf(name);
    if (double number; CFNumberGetValue(value, kCFNumberDoubleType, &number))
        event.value = number;
    Report(done, Record(event));
}

void StoreAnalyticsClient::SetPrivacyMode(int32_t mode, const AnalyticsCompletion& done)
{
    if (mode < 0 || mode > 2) {
        Report(done, AnalyticsStatus::BadArgument);
        return;
    }
    privacyMode_ = mode;
    Report(done, AnalyticsStatus::Done);
}

void StoreAnalyticsClient::SetCustomProperty(int32_t index, CFStringRef value, const AnalyticsCompletion& done)
{
    if (index < kFirstPropertyIndex || index > kLastPropertyIndex) {
        Report(done, AnalyticsStatus::BadArgument);
        return;
    }
    AnalyticsRecord property;
    property.kind = kAnalyticsPropertyKind;
    property.propertyIndex = index;
    property.text = AnalyticsTextOf(value);
    Report(done, Record(property));
}
