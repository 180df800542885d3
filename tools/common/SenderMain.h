// The frame the command-line senders share: their exit statuses, whole-number arguments, and the
// library started around the one thing each sender does.

#pragma once

#include <cstdint>
#include <functional>

enum SenderExitStatus {
    kSenderDone = 0,
    kSenderBadArguments = 1,
    kSenderNoReceiver = 2,
    kSenderNotDone = 3,
    kSenderNoLibrary = 4
};

// A whole decimal number that fits 32 bits, with nothing after it.
bool ParseSenderInt(const char* text, int32_t& value);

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
