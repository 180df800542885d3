// Implements the bridge to the usage-analytics client. Each call makes the platform objects the
// client takes and releases them after the call, since the client copies what it keeps.

#include "ClientBridge.h"

#include <vector>

#include "compat/analytics/AnalyticsClient.h"
#include "compat/macos/CFNumberCompat.h"
#include "compat/macos/CFStringCompat.h"
#include "TrackerConfig.h"

namespace {

// The platform objects made for one client call, released after it (the client copies what it keeps).
class CallObjects {
public:
    CallObjects() = default;
    ~CallObjects()
    {
        for (CFTypeRef object : made_)
            CFRelease(object);
    }
    CallObjects(const CallObjects&) = delete;
    CallObjects& operator=(const CallObjects&) = delete;

    // Text that does not decode as UTF-8 gives no string.
    CFStringRef String(const std::string& utf8)
    {
        return Keep(CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const uint8_t*>(utf8.data()),
                                            CFIndex(utf8.size()), kCFStringEncodingUTF8, false));
    }
    CFStringRef StringOrNone(const std::string& utf8) { return utf8.empty() ? nullptr : String(utf8); }
    CFNumberRef Number(double value) { return Keep(CFNumberCreate(kCFAllocatorDefault, kCFNumberDoubleType, &value)); }

    // Built afresh from the record on every call.
    AnalyticsConfiguration Configuration(const TrackerConfig& config)
    {
        AnalyticsConfiguration configuration;
        configuration.url = StringOrNone(config.GetURL());
        configuration.productId = StringOrNone(config.GetProductId());
        configuration.productVersion = StringOrNone(config.GetProductVersion());
        configuration.productBuildNumber = StringOrNone(config.GetProductBuildNumber());
        configuration.multiSession = config.GetMultiSession();
        configuration.productEdition = StringOrNone(config.GetProductEdition());
        configuration.productLanguage = StringOrNone(config.GetProductLanguage());
        configuration.filePath = StringOrNone(config.GetFilePath());
        return configuration;
    }

private:
    template <class Ref>
    Ref Keep(Ref object)
    {
        if (object == nullptr)
            return object;
        try {
            made_.push_back(object);
        } catch (...) {
            CFRelease(object);
            throw;
        }
        return object;
    }

    std::vector<CFTypeRef> made_;
};

AnalyticsCompletion HandlerFor(ClientCompletionFunction completion)
{
    return [completion](AnalyticsStatus status) {
        if (completion != nullptr)
            completion(int32_t(status));
    };
}

AnalyticsClient& Client()
{
    return *AnalyticsClient::GetInstance();
}

}  // namespace

void ClientInitialize(const TrackerConfig& config)
{
    CallObjects objects;
    Client().Initialize(objects.Configuration(config), HandlerFor(nullptr));
}

void ClientStart(TrackerConfig config, ClientCompletionFunction completion, bool synchronize, bool inProductMessages)
{
    CallObjects objects;
    Client().Start(objects.Configuration(config), HandlerFor(completion), synchronize, inProductMessages);
}

void ClientStopAndSync(int32_t timeoutSeconds, ClientCompletionFunction completion)
{
    Client().StopAndSync(timeoutSeconds, HandlerFor(completion));
}

void ClientTrackEvent(const std::string& category, const std::string& name, ClientCompletionFunction completion,
                      double value)
{
    CallObjects objects;
    Client().TrackEvent(objects.String(name), objects.String(category), objects.Number(value), nullptr,
                        HandlerFor(completion));
}

void ClientSetPrivacyMode(int32_t mode, ClientCompletionFunction completion)
{
    Client().SetPrivacyMode(mode, HandlerFor(completion));
}

void ClientSetCustomProperty(const std::string& value, int32_t index, ClientCompletionFunction completion)
{
    CallObjects objects;
    Client().SetCustomProperty(index, objects.String(value), HandlerFor(completion));
}

void ClientBeginRecordGroup()
{
    Client().BeginRecordGroup();
}

void ClientCommitRecordGroup()
{
    Client().CommitRecordGroup();
}

void ClientWaitForSynchronization()
{
    Client().WaitForSynchronization();
}
