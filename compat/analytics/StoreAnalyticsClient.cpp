// Implements the usage-analytics client over its store: which records each privacy mode keeps,
// and synchronising in batches of the oldest records within a deadline. A batch leaves the store
// only after the service accepted it.

#include "StoreAnalyticsClient.h"

#include <chrono>
#include <vector>

#include "AnalyticsBatch.h"
#include "AnalyticsSender.h"

namespace {

constexpr int32_t kFirstPropertyIndex = 1;
constexpr int32_t kLastPropertyIndex = 20;
constexpr int32_t kBatchSize = 100;
// The caller of a start gives no time-out for its synchronisation, so it gets the same bound as
// the agent's stop.
constexpr int64_t kStartSyncTimeoutMs = 10000;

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

AnalyticsText TextOf(CFStringRef string)
{
    if (string == nullptr)
        return std::nullopt;
    const CFRange all = CFRangeMake(0, CFStringGetLength(string));
    CFIndex size = 0;
    CFStringGetBytes(string, all, kCFStringEncodingUTF8, '?', false, nullptr, 0, &size);
    std::string bytes(size_t(size), '\0');
    CFStringGetBytes(string, all, kCFStringEncodingUTF8, '?', false, reinterpret_cast<uint8_t*>(bytes.data()),
                     size, &size);
    bytes.resize(size_t(size));
    return bytes;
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

AnalyticsStatus StoreAnalyticsClient::Configure(const AnalyticsConfiguration& configuration)
{
    configured_ = true;
    url_ = TextOf(configuration.url).value_or(std::string());
    product_ = AnalyticsProduct{TextOf(configuration.productId),     TextOf(configuration.productVersion),
                                TextOf(configuration.productBuildNumber), TextOf(configuration.productEdition),
                                TextOf(configuration.productLanguage), configuration.multiSession};
    const AnalyticsText path = TextOf(configuration.filePath);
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
    if (!store_.IsOpen())
        return AnalyticsStatus::NotConfigured;
    record.time = NowMs();
    record.product = product_;
    return store_.Append(record);
}

AnalyticsStatus StoreAnalyticsClient::Synchronize(int64_t timeoutMs)
{
    if (privacyMode_ == 2)
        return AnalyticsStatus::Withheld;
    if (!store_.IsOpen())
        return AnalyticsStatus::NotConfigured;
    if (!IsAnalyticsAddress(url_))
        return AnalyticsStatus::BadAddress;
    const int64_t deadline = NowMs() + timeoutMs;
    std::vector<AnalyticsRecord> batch;
    for (;;) {
        if (AnalyticsStatus read = store_.ReadOldest(kBatchSize, batch); read != AnalyticsStatus::Done)
            return read;
        if (batch.empty())
            return AnalyticsStatus::Done;
        const int64_t remaining = deadline - NowMs();
        if (remaining <= 0)
            return AnalyticsStatus::TimedOut;
        if (AnalyticsStatus sent = PostAnalyticsBatch(url_, EncodeAnalyticsBatch(batch), remaining);
            sent != AnalyticsStatus::Done)
            return sent;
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
    if (synchronize)
        status = Then(status, Synchronize(kStartSyncTimeoutMs));
    Report(done, status);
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
    Report(done, Then(recorded, Synchronize(int64_t(timeoutSeconds) * 1000)));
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
    event.category = TextOf(category);
    event.name = TextOf(name);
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
    property.text = TextOf(value);
    Report(done, Record(property));
}
