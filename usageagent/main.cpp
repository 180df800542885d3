// UsageAgent: a background program without window, options or output. It receives the product's
// usage messages over inter-process messaging and forwards them to the usage-analytics client
// until the quit message arrives.

#include <cstdio>

#include "base/core/GBuffer.h"
#include "base/messages/GException.h"
#include "base/core/GLibrary.h"
#include "base/platform/GPlatformAnswers.h"
#include "base/core/GSignal.h"
#include "base/platform/PMacXSystemInfo.h"
#include "ClientBridge.h"
#include "GsaaIPCReceiver.h"

namespace {

constexpr int32_t kTickMilliseconds = 50;

enum ExitStatus { kExitNormal = 0, kExitFailure = 1 };

// Starts the library; when it does not start, standard error says which step failed and why.
bool StartLibrary()
{
    int32_t code = 0;
    try {
        if (GLibraryInit())
            return true;
    } catch (const GException& e) {
        code = e.GetCode();
    } catch (...) {
    }
    const char* step = GLibraryFailedStep();
    std::fprintf(stderr, "UsageAgent: the library did not start: step \"%s\" failed", step ? step : "unknown");
    if (code != 0)
        std::fprintf(stderr, " (error %d)", int(code));
    std::fputc('\n', stderr);
    return false;
}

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
    if (!StartLibrary())
        return kExitFailure;
    // The agent's build words its system reports its own way.
    GSystemInfo::SetInstance(new PMacXSystemInfo(GSystemInfoForm::kUsageAgent));
    int status = kExitNormal;
    try {
        RunAgentLoop();
    } catch (const GException& e) {
        std::fprintf(stderr, "UsageAgent: stopped by error %d\n", int(e.GetCode()));
        status = kExitFailure;
    } catch (...) {
        std::fprintf(stderr, "UsageAgent: stopped by an unexpected error\n");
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
        std::fprintf(stderr, "UsageAgent: the library did not stop cleanly\n");
    }
    return status;
}
