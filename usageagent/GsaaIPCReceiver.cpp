// Implements the agent's message receiver: a table of message ids and their actions on the
// current tracker. Registration that fails part-way withdraws the ids already registered.

#include "GsaaIPCReceiver.h"

#include "AgentPayload.h"
#include "base/text/GASCIIEncoding.h"
#include "base/files/GPathName.h"
#include "GsaTracker.h"
#include "GsaaPayloadReaders.h"
#include "PMacXsaTrackerImp.h"

namespace {

// Keys of the configuration dictionary.
enum ConfigurationKey : int32_t {
    kProductVersionKey = 0,
    kProductBuildNumberKey = 1,
    kProductIdKey = 2,
    kServiceURLKey = 3,
    kFilePathKey = 4,
    kProductEditionKey = 5,
    kProductLanguageKey = 6,
};

class Configuration {
public:
    explicit Configuration(const GString& text) { ReadAgentDictionary(text, entries_); }
    GString operator[](int32_t key) const
    {
        const GString* value = entries_.Find(key);
        return value ? *value : GString();
    }

private:
    GHashTable<int32_t, GString> entries_;
};

// The new tracker is built (and the client initialised) before the one it replaces is deleted.
void InitTracker(const GString& text, bool*)
{
    const Configuration configuration(text);
    GPathName filePath;
    filePath.SetPath(configuration[kFilePathKey]);
    SetTracker(new PMacXsaTrackerImp(configuration[kProductIdKey], configuration[kServiceURLKey],
                                     configuration[kProductEditionKey], configuration[kProductVersionKey],
                                     configuration[kProductBuildNumberKey], configuration[kProductLanguageKey],
                                     filePath));
}

void StartTracker(const GString&, bool*)
{
    if (GsaTracker* tracker = GetTracker())
        tracker->Start();
}

void StopTracker(const GString&, bool*)
{
    if (GsaTracker* tracker = GetTracker())
        tracker->Stop();
}

void SetPrivacyMode(const GString& text, bool*)
{
    if (GsaTracker* tracker = GetTracker())
        tracker->SetPrivacyMode(text.ToInt());
}

void TrackEvent(const GString& text, bool*)
{
    if (GsaTracker* tracker = GetTracker()) {
        const GsaaTextPair pair = ReadAgentTextPair(text);
        tracker->TrackEvent(pair.first, pair.second);
    }
}

void SetCustomProperty(const GString& text, bool*)
{
    if (GsaTracker* tracker = GetTracker()) {
        const GsaaTextPair pair = ReadAgentTextPair(text);
        tracker->SetCustomProperty(pair.first.ToInt(), pair.second);
    }
}

void Quit(const GString&, bool* running)
{
    *running = false;
}

struct Action {
    int32_t messageId;
    void (*act)(const GString& text, bool* running);
};

// The message ids and their actions, in the order they are registered.
constexpr Action kActions[] = {
    {kTrackerInit, InitTracker}, {kTrackerStart, StartTracker},
    {kTrackerStop, StopTracker}, {kTrackerPrivacyMode, SetPrivacyMode},
    {kTrackerEvent, TrackEvent}, {kTrackerCustomProperty, SetCustomProperty},
    {kAgentQuit, Quit},
};
constexpr int32_t kActionCount = int32_t(sizeof kActions / sizeof kActions[0]);

}  // namespace

GsaaIPCReceiver::GsaaIPCReceiver(bool* running) : running_(running)
{
    GIPCManager* manager = GIPCManager::GetInstance();
    int32_t registered = 0;
    try {
        for (; registered < kActionCount; ++registered)
            manager->RegisterReceiver(kActions[registered].messageId, this);
    } catch (...) {
        // The registrations made so far would point at a receiver that never comes to life, so
        // they are withdrawn.
        UnregisterFirst(registered);
        throw;
    }
}

GsaaIPCReceiver::~GsaaIPCReceiver()
{
    UnregisterFirst(kActionCount);
    try {
        SetTracker(nullptr);
    } catch (...) {
    }
}

// Each withdrawal is tried on its own, so one that fails does not stop the others.
void GsaaIPCReceiver::UnregisterFirst(int32_t count)
{
    GIPCManager* manager = GIPCManager::GetInstance();
    for (int32_t i = 0; i < count; ++i) {
        try {
            manager->UnregisterReceiver(kActions[i].messageId, this);
        } catch (...) {
        }
    }
}

void GsaaIPCReceiver::Receive(const GIPCMessage& message)
{
    const GString payload(message.GetPayload(), GASCIIEncoding::GetInstance(), true);
    const GString text = DecodeAgentPayload(payload);
    for (const Action& action : kActions) {
        if (action.messageId == message.GetMessageId())
            action.act(text, running_);
    }
}
