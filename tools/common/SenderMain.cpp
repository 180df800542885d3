// Implements the senders' shared frame.

#include "SenderMain.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/core/GLibrary.h"

bool ParseSenderInt(const char* text, int32_t& value)
{
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    value = int32_t(parsed);
    return true;
}

bool ParseSenderOption(const std::string& option, const char* value, SenderOptions& options, bool& ok)
{
    if (option == "--pid")
        ok = ParseSenderInt(value, options.pid) && options.pid > 0;
    else if (option == "--id")
        ok = options.hasMessageId = ParseSenderInt(value, options.messageId);
    else if (option == "--wait")
        ok = ParseSenderInt(value, options.waitSeconds) && options.waitSeconds >= 0;
    else
        return false;
    return true;
}

int RunSender(const char* name, const char* usage, int argc, char** argv, const std::function<bool(int, char**)>& parse,
              const std::function<int()>& send)
{
    if (!parse(argc, argv)) {
        std::fputs(usage, stderr);
        return kSenderBadArguments;
    }
    if (!GLibraryInit()) {
        std::fprintf(stderr, "%s: the library did not start\n", name);
        return kSenderNoLibrary;
    }
    const int status = send();
    GLibraryExit();
    return status;
}
