// UsageAgent: a background program without window, options or output. It receives the product's
// usage messages over inter-process messaging and forwards them to the usage-analytics client
// until the quit message arrives.

#include "GBuffer.h"
#include "GLibrary.h"
#include "GPlatformAnswers.h"
#include "GSignal.h"
#include "PMacXSystemInfo.h"
#include "ClientBridge.h"
#include "GsaaIPCReceiver.h"

namespace {

constexpr int32_t kTickMilliseconds = 50;

enum ExitStatus { kExitNormal = 0, kExitFailure = 1 };

// Pumps the user-message tick and the idle tick (on which messages are received) until the quit
// message clears the flag. The flag is tested before each pass, so every message read in the pass
// that brought the quit message is still handled. The records a pass makes are committed together
// at its end: one transaction per pass rather than per record.
void RunAgentLoop()
{
    bool running = true;
    GsaaIPCReceiver receiver(&running);
    GSignal<GEmptyMessage>* userMessageTick = GSignalRegistry::GetOrCreate(kUserMessageTick);
    GSignal<GEmptyMessage>* idleTick = GSignalRegistry::GetOrCreate(kIdleTick);
    while (running) {
        ClientBeginRecordGroup();
        userMessageTick->Emit(GEmptyMessage());
        idleTick->Emit(GEmptyMessage());
        ClientCommitRecordGroup();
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
    // The stop's synchronisation runs beside the loop; at the end it is awaited, within its time-out.
    try {
        ClientWaitForSynchronization();
    } catch (...) {
    }
    try {
        GLibraryExit();
    } catch (...) {
    }
    return status;
}
