// Declares the usage-analytics client interface that the agent calls, the statuses its calls
// report and the configuration it is given.

#pragma once

#include <cstdint>
#include <functional>

#include "AnalyticsRecord.h"

#include "compat/macos/CFNumberCompat.h"
#include "compat/macos/CFStringCompat.h"

// What a client call reports to its completion handler.
enum class AnalyticsStatus : int32_t {
    Done = 0,
    Withheld,       // the privacy mode keeps it from being recorded or sent
    NotConfigured,  // no configuration yet, or no store path in it
    NotStarted,
    BadArgument,   // a privacy mode outside 0..2, a custom-property index outside 1..20
    StoreRefused,  // the file at the store path is not this client's own store
    StoreFailed,   // the store could not be made, read or written
    BadAddress,    // the service address (or a redirect) is not an http or https URL
    SendFailed,    // the service did not accept a batch (connection, certificate, HTTP status)
    TimedOut,      // the synchronisation ran out of time with records left to send
};

typedef std::function<void(AnalyticsStatus)> AnalyticsCompletion;  // may be empty

// The UTF-8 text of a platform string as a record keeps it; no value for a null string.
AnalyticsText AnalyticsTextOf(CFStringRef string);

// The client's configuration. Each text may be null (no value); the client copies what it keeps,
// so the caller releases its strings after the call.
struct AnalyticsConfiguration {
    CFStringRef url = nullptr;
    CFStringRef productId = nullptr;
    CFStringRef productVersion = nullptr;
    CFStringRef productBuildNumber = nullptr;
    bool multiSession = false;
    CFStringRef productEdition = nullptr;
    CFStringRef productLanguage = nullptr;
    CFStringRef filePath = nullptr;
};

// The usage-analytics client: records product usage and sends it to the configured service.
// Privacy modes: 2 nothing is recorded or sent, 1 essentials only (session start and stop), 0 all.
// Calls come from one thread. Every call reports through its completion handler before it returns,
// except that a start or stop that synchronises reports from the client's sending thread once the
// synchronisation has ended.
class AnalyticsClient {
public:
    virtual ~AnalyticsClient() = default;

    virtual void Initialize(const AnalyticsConfiguration& configuration, const AnalyticsCompletion& done) = 0;
    // In-product messages are accepted and never shown: the agent has no window.
    virtual void Start(const AnalyticsConfiguration& configuration, const AnalyticsCompletion& done, bool synchronize,
                       bool inProductMessages) = 0;
    virtual void StopAndSync(int32_t timeoutSeconds, const AnalyticsCompletion& done) = 0;
    virtual void TrackEvent(CFStringRef name, CFStringRef category, CFNumberRef value, CFStringRef sessionId,
                            const AnalyticsCompletion& done) = 0;
    virtual void SetPrivacyMode(int32_t mode, const AnalyticsCompletion& done) = 0;
    virtual void SetCustomProperty(int32_t index, CFStringRef value, const AnalyticsCompletion& done) = 0;

    // Records made between the two calls are stored together, in one transaction at the commit.
    virtual void BeginRecordGroup() {}
    virtual void CommitRecordGroup() {}
    // Waits until the synchronisations asked for so far have ended (each within its own time-out).
    virtual void WaitForSynchronization() {}

    static AnalyticsClient* GetInstance();             // the store-backed client unless replaced
    static void SetInstance(AnalyticsClient* client);  // not owned; null brings back the store-backed one
};
