// Implements the exception for a failed system call; its message is the C library's text for the
// error number, fetched in the reentrant form because any thread may throw.

#include "PUNIXSystemException.h"

#include <cerrno>
#include <cstring>

#include "base/text/GUTF8Encoding.h"

namespace {

// The C library's description of the number in UTF-8; empty when the library reports a failure.
// The reentrant form, since any thread may throw.
GString SystemErrorText(int32_t errorNumber)
{
    char buffer[256];
    errno = 0;
    const char* text = strerror_r(errorNumber, buffer, sizeof buffer);
    if (errno != 0 || text == nullptr)
        return GString();
    return GString(text, GUTF8Encoding::GetInstance(), true);
}

}  // namespace

PUNIXSystemException::PUNIXSystemException(int32_t errorNumber)
    : GCustomException(kErrUnixSystem, SystemErrorText(errorNumber)), errorNumber_(errorNumber)
{
}
