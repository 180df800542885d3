// usage-send: posts one usage message to a running UsageAgent, the way the product's programs do:
// the message text (UTF-8) is encoded with the agent's payload encoding and posted into the
// agent's queue.
//
//   usage-send --pid PID --id MESSAGE_ID [--text TEXT] [--wait SECONDS]
//
// The agent's queue is looked up in the registry. Without --text the payload is empty. A full
// queue is retried every 50 ms for up to --wait seconds (default 5).
// Exit status: 0 posted, 1 bad arguments, 2 no such receiver, 3 not posted in time, 4 the
// library did not start.

#include <cstdio>
#include <cstring>
#include <string>

#include "usageagent/AgentPayload.h"
#include "base/messages/GException.h"
#include "base/ipc/GIPCMessageQueue.h"
#include "base/platform/GPlatformAnswers.h"
#include "base/ipc/GSessionInfo.h"
#include "tools/common/RegistryLookUp.h"
#include "tools/common/SenderMain.h"

namespace {

constexpr int32_t kRetryMilliseconds = 50;

struct Options : SenderOptions {
    std::string text;
};

const char kUsage[] = "usage: usage-send --pid PID --id MESSAGE_ID [--text TEXT] [--wait SECONDS]\n";

bool ParseArguments(int argc, char** argv, Options& options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const char* value = argv[i + 1];
        bool ok = true;
        if (!ParseSenderOption(option, value, options, ok)) {
            if (option == "--text")
                options.text = value;
            else
                ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "usage-send: bad option or value: %s %s\n", option.c_str(), value);
            return false;
        }
    }
    return argc % 2 == 1 && options.pid != 0 && options.hasMessageId;
}

int Post(const Options& options)
{
    const GBuffer payload = EncodeAgentPayload(GBuffer(options.text.data(), int32_t(options.text.size())));
    if (payload.GetLength() > GIPCMessageQueue::kMaxPayload) {
        std::fprintf(stderr, "usage-send: the text is too long for a message\n");
        return kSenderBadArguments;
    }
    try {
        int32_t queueId = 0;
        const RegistryLookUpResult found = LookUpQueueId(options.pid, false, queueId);
        if (found != RegistryLookUpResult::Found) {
            std::fprintf(stderr, "usage-send: %s\n", DescribeLookUpFailure(found, options.pid).c_str());
            return kSenderNoReceiver;
        }
        GIPCMessageQueue queue(GSessionInfo::GetInstance()->GetSessionId(), options.pid, queueId);
        for (int64_t waited = 0; waited <= int64_t(options.waitSeconds) * 1000; waited += kRetryMilliseconds) {
            if (queue.Post(options.messageId, payload))
                return kSenderDone;
            GSleepMilliseconds(kRetryMilliseconds);
        }
    } catch (const GException& e) {
        std::fprintf(stderr, "usage-send: no queue of process %d (error %d)\n", int(options.pid), int(e.GetCode()));
        return kSenderNoReceiver;
    }
    std::fprintf(stderr, "usage-send: the queue stayed full; the message was not posted\n");
    return kSenderNotDone;
}

}  // namespace

int main(int argc, char** argv)
{
    return RunSender("usage-send", kUsage, argc, argv, ParseArguments, Post);
}
