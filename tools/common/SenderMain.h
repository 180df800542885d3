// The frame the command-line senders share: their exit statuses, whole-number arguments, and the
// library started around the one thing each sender does.

#pragma once

#include <cstdint>
#include <functional>
#include <string>

enum SenderExitStatus {
    kSenderDone = 0,
    kSenderBadArguments = 1,
    kSenderNoReceiver = 2,
    kSenderNotDone = 3,
    kSenderNoLibrary = 4
};

// A whole decimal number that fits 32 bits, with nothing after it.
bool ParseSenderInt(const char* text, int32_t& value);

// The options every sender takes: the receiving process (--pid), the message id (--id) and how
// many seconds a full queue is retried (--wait).
struct SenderOptions {
    int32_t pid = 0;
    int32_t messageId = 0;
    bool hasMessageId = false;
    int32_t waitSeconds = 5;
};

// Reads `value` into `options` when `option` is one of the shared options, and sets `ok` to whether
// the value was good. False for any other option.
bool ParseSenderOption(const std::string& option, const char* value, SenderOptions& options, bool& ok);

// Parses the arguments (printing the usage when `parse` refuses them), starts the library, runs
// `send` and stops the library again. The sender's exit status.
int RunSender(const char* name, const char* usage, int argc, char** argv, const std::function<bool(int, char**)>& parse,
              const std::function<int()>& send);

// The same over a sender's options: `parse` fills them from the arguments and `send` acts on them.
template <typename Options>
int RunSender(const char* name, const char* usage, int argc, char** argv, bool (*parse)(int, char**, Options&),
              int (*send)(const Options&))
{
    Options options;
    return RunSender(
        name, usage, argc, argv, [&](int count, char** values) { return parse(count, values, options); },
        [&] { return send(options); });
}
