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
