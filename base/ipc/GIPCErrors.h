#pragma once

#include <cstdint>

// Message ids of the inter-process errors, thrown as GSimpleException.
enum GIPCError : int32_t {
    kIPCUnknownVersion = 40154,
    kIPCNoSpaceToWrite = 40160,
    kIPCNotEnoughData = 40161,
    kIPCInvalidName = 40162,
    kIPCReadFailed = 40163,
    kIPCWriteFailed = 40164,
    kIPCCannotOpen = 40165,
    kIPCCannotCreate = 40166,
    kIPCCannotMap = 40167,
    kIPCOtherSize = 40168,
    kIPCCannotResize = 40170,
    kIPCTooManyInstances = 40171,
    kIPMutexCannotCreate = 40200,
    kIPMutexInvalidName = 40201,
};
