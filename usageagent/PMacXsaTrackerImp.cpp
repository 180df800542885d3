// Implements the tracker over the usage-analytics client: the agent's privacy modes mapped to the
// client's by a table, starts allowed only under some modes, and a stop that synchronises.

#include "PMacXsaTrackerImp.h"

#include "ClientBridge.h"
#include "base/files/GPathName.h"
#include "base/text/GUTF8Encoding.h"
#include "TrackerConfig.h"

namespace {

int32_t stopTimeoutSeconds = 10;

struct ModeMapping {
    int32_t agentMode;
    int32_t clientMode;
};
constexpr ModeMapping kModeMappings[] = {{1, 1}, {2, 0}};
constexpr int32_t kOtherModesClientMode = 2;

int32_t ClientModeFor(int32_t agentMode)
{
    for (const ModeMapping& mapping : kModeMappings)
        if (mapping.agentMode == agentMode)
            return mapping.clientMode;
    return kOtherModesClientMode;
}

bool AllowsStart(int32_t agentMode)
{
    return agentMode == 1 || agentMode == 2;
}

std::string ToUTF8String(const GString& text)
{
    const GBuffer bytes = text.ToBuffer(GUTF8Encoding::GetInstance());
    return bytes.IsEmpty() ? std::string() : std::string(bytes.GetBytes(), size_t(bytes.GetLength()));
}

}  // namespace

PMacXsaTrackerImp::PMacXsaTrackerImp(const GString& productId, const GString& url, const GString& productEdition,
                                     const GString& productVersion, const GString& productBuildNumber,
                                     const GString& productLanguage, const GPathName& filePath)
{
    config_ = std::make_unique<TrackerConfig>(ToUTF8String(url), ToUTF8String(productId), ToUTF8String(productVersion),
                                              ToUTF8String(productBuildNumber), false, ToUTF8String(productEdition),
                                              ToUTF8String(productLanguage), ToUTF8String(filePath.GetPlatformPath()));
    SetPrivacyMode(0);
}

PMacXsaTrackerImp::~PMacXsaTrackerImp()
{
    // Going away must never end the process: a failing stop is dropped like every client result.
    try {
        Stop();
    } catch (...) {
    }
}

void PMacXsaTrackerImp::Start()
{
    if (started_ || !AllowsStart(privacyMode_))
        return;
    ClientStart(*config_, nullptr, true, true);
    started_ = true;
}

void PMacXsaTrackerImp::Stop()
{
    if (!started_)
        return;
    ClientStopAndSync(stopTimeoutSeconds, nullptr);
    started_ = false;
}

void PMacXsaTrackerImp::SetStopTimeoutSeconds(int32_t seconds)
{
    stopTimeoutSeconds = seconds;
}

void PMacXsaTrackerImp::SetPrivacyMode(int32_t mode)
{
    ClientSetPrivacyMode(ClientModeFor(mode), nullptr);
    privacyMode_ = mode;
}

void PMacXsaTrackerImp::SetCustomProperty(int32_t index, const GString& value)
{
    ClientSetCustomProperty(ToUTF8String(value), index, nullptr);
}

bool PMacXsaTrackerImp::IsStarted()
{
    return started_;
}

void PMacXsaTrackerImp::TrackEvent(const GString& category, const GString& name)
{
    if (started_)
        ClientTrackEvent(ToUTF8String(category), ToUTF8String(name), nullptr, 0.0);
}
