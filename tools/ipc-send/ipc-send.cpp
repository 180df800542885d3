// ipc-send: posts one inter-process message into a receiving process's queue, the way the
// product's programs send to the usage agent: queued in the IPC manager and delivered on the
// idle tick.
//
//   ipc-send --pid PID [--queue QUEUE_ID] [--test-registry] --id MESSAGE_ID
//            [--hex HEX | --file PATH] [--unique] [--wait SECONDS]
//
// Without --queue the queue id is looked up in the registry ("GIPC", or "GIPCTest" with
// --test-registry). The payload is the bytes of the hex text or of the file; neither means an
// empty payload. A full queue is retried on every tick for up to --wait seconds (default 5).
// Exit status: 0 delivered, 1 bad arguments or payload, 2 no such receiver, 3 not delivered in
// time, 4 the library did not start.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/messages/GException.h"
#include "base/ipc/GIPCManager.h"
#include "base/platform/GPlatformAnswers.h"
#include "base/platform/GProcessInfo.h"
#include "base/ipc/GSessionInfo.h"
#include "base/core/GSignal.h"
#include "base/text/GString.h"
#include "base/text/GUTF8Encoding.h"
#include "tools/common/RegistryLookUp.h"
#include "tools/common/SenderMain.h"

namespace {

constexpr int32_t kTickMilliseconds = 50;

struct Options : SenderOptions {
    int32_t queueId = 0;
    bool hasQueueId = false;
    bool testRegistry = false;
    GBuffer payload;
    bool unique = false;
};

const char kUsage[] = "usage: ipc-send --pid PID [--queue QUEUE_ID] [--test-registry] --id MESSAGE_ID\n"
                      "                [--hex HEX | --file PATH] [--unique] [--wait SECONDS]\n";

bool Fail(const std::string& message)
{
    std::fprintf(stderr, "ipc-send: %s\n", message.c_str());
    return false;
}

bool DecodeHex(const std::string& hex, GBuffer& out)
{
    if (hex.size() % 2 != 0)
        return Fail("the hex payload has an odd number of digits");
    for (char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return Fail("the hex payload holds a character that is not a hex digit");
    }
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    out.Assign(bytes.data(), int32_t(bytes.size()));
    return true;
}

bool ReadPayloadFile(const char* path, GBuffer& out)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return Fail(std::string("cannot read the payload file ") + path);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return Fail(std::string("cannot read the payload file ") + path);
    if (bytes.size() > size_t(GIPCMessageQueue::kMaxPayload))
        return Fail("the payload has " + std::to_string(bytes.size()) + " bytes; a queue takes at most " +
                    std::to_string(GIPCMessageQueue::kMaxPayload));
    out.Assign(bytes.data(), int32_t(bytes.size()));
    return true;
}

bool ParseArguments(int argc, char** argv, Options& options)
{
    bool hasPayload = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--test-registry") {
            options.testRegistry = true;
            continue;
        }
        if (option == "--unique") {
            options.unique = true;
            continue;
        }
        if (i + 1 >= argc)
            return Fail("missing value after " + option);
        const char* value = argv[++i];
        bool ok = true;
        if (ParseSenderOption(option, value, options, ok)) {
            // --pid, --id or --wait
        } else if (option == "--queue") {
            ok = ParseSenderInt(value, options.queueId);
            options.hasQueueId = true;
        } else if (option == "--hex" || option == "--file") {
            if (hasPayload)
                return Fail("give the payload once, as --hex or as --file");
            hasPayload = true;
            if (!(option == "--hex" ? DecodeHex(value, options.payload) : ReadPayloadFile(value, options.payload)))
                return false;
        } else {
            return Fail("unknown option " + option);
        }
        if (!ok)
            return Fail("bad value for " + option + ": " + value);
    }
    if (options.pid == 0 || !options.hasMessageId)
        return Fail("--pid and --id are required");
    if (options.payload.GetLength() > GIPCMessageQueue::kMaxPayload)
        return Fail("the payload is longer than a queue takes");
    return true;
}

std::string Describe(const GException& e)
{
    const GBuffer text = e.GetFullText().ToBuffer(GUTF8Encoding::GetInstance());
    return std::string(text.GetBytes() ? text.GetBytes() : "", size_t(text.GetLength())) + " (" +
           std::to_string(e.GetCode()) + ")";
}

int Send(const Options& options)
{
    GIPCManager* manager = GIPCManager::GetInstance();
    if (!manager || !GProcessInfo::GetInstance()) {
        std::fprintf(stderr, "ipc-send: the library did not start its inter-process messaging\n");
        return kSenderNoLibrary;
    }
    const int32_t session = GSessionInfo::GetInstance()->GetSessionId();
    int32_t queueId = options.queueId;
    try {
        if (!options.hasQueueId) {
            const RegistryLookUpResult found = LookUpQueueId(options.pid, options.testRegistry, queueId);
            if (found != RegistryLookUpResult::Found) {
                Fail(DescribeLookUpFailure(found, options.pid));
                return kSenderNoReceiver;
            }
        }
        // Opened once here so that a missing receiver is told apart from a delivered message.
        GIPCMessageQueue probe(session, options.pid, queueId);
    } catch (const GException& e) {
        Fail("no queue " + std::to_string(queueId) + " of process " + std::to_string(options.pid) + ": " + Describe(e));
        return kSenderNoReceiver;
    }
    manager->QueueOutgoing(
        GIPCOutgoingMessage{session, options.pid, queueId, options.messageId, options.payload, options.unique});
    GSignal<GEmptyMessage>* tick = GSignalRegistry::GetOrCreate(kIdleTick);
    for (int64_t waited = 0;; waited += kTickMilliseconds) {
        tick->Emit(GEmptyMessage());
        if (manager->GetPendingCount() == 0)
            return kSenderDone;
        if (waited >= int64_t(options.waitSeconds) * 1000)
            break;
        GSleepMilliseconds(kTickMilliseconds);
    }
    Fail("the queue stayed full; the message was not delivered");
    return kSenderNotDone;
}

}  // namespace

int main(int argc, char** argv)
{
    return RunSender("ipc-send", kUsage, argc, argv, ParseArguments, Send);
}
