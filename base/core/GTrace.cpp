// Implements the trace line of a best-effort step that failed and was passed over.

#include "GTrace.h"

#include <errno.h>
#include <unistd.h>

#include <string>

#include "compat/posix/PosixIO.h"

void GTraceIgnoredFailure(const char* what, int32_t code) noexcept
{
    try {
        const std::string line = std::string(program_invocation_short_name) + ": " + what + " failed (code " +
                                 std::to_string(code) + "); going on\n";
        // One write, so that lines of several threads do not mix.
        (void)PosixIO::WriteAll(STDERR_FILENO, line.data(), line.size());
    } catch (...) {
    }
}
