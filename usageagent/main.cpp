// UsageAgent: a background program without window, options or output. It receives the product's
// usage messages over inter-process messaging and forwards them to the usage-analytics client
// until the quit message arrives.

#include "GBuffer.h"
#include "GLibrary.h"
#include "GPlatformAnswers.h"
#include "GSignal.h"
#include "PMacXSystemInfo.h"
#include "GsaaIPCReceiver.h"

namespace {

constexpr int32_t kTickMilliseconds = 50;

enum ExitStatus { kExitNormal = 0, kExitFailure = 1 };

// Pumps the user-message tick and the idle tick (on which messages are received) until the quit
// message clears the flag. The flag is tested before each pass, so every message read in the pass
// that brought the quit message is still handled.
void RunAgentLoop()
{
    bool running = true;
    GsaaIPCReceiver receiver(&running);
    GSignal<GEmptyMessage>* userMessageTick = GSignalRegistry::GetOrCreate(kUserMessageTick);
    GSignal<GEmptyMessage>* idleTick = GSignalRegistry::GetOrCreate(kIdleTick);
    while (running) {
        userMessageTick->Emit(GEmptyMessage());
        idleTick->Emit(GEmptyMessage());
        GSleepMilliseconds(kTickMilliseconds);
    }
}

}  // namespace

int main()
{
    // The agent's build of the library places hash keys with its own hash; no table exists yet.
    GSetBufferHashKind(GBufferHashKind::RotateXor);
    // A library that did not start is a failure (its failed start is undone and not counted).
    if (!GLibraryInit())
        return kExitFailure;
    // The agent's build words its system reports its own way.
    GSystemInfo::SetInstance(new PMacXSystemInfo(GSystemInfoForm::kUsageAgent));
    int status = kExitNormal;
    try {
        RunAgentLoop();
    } catch (...) {
        status = kExitFailure;
    }
    try {
        GLibraryExit();
    } catch (...) {
    }
    return status;
}
