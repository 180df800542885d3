#pragma once

#include <cstdint>

#include "GException.h"

// A failed C library or system call (code kErrUnixSystem); its message is the C library's text for
// the error number.
class PUNIXSystemException : public GCustomException {
public:
    explicit PUNIXSystemException(int32_t errorNumber);

    int32_t GetErrorNumber() const { return errorNumber_; }

private:
    int32_t errorNumber_;
};
