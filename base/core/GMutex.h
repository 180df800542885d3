// The library's recursive mutex and the scope guard that holds it. Failures to create, lock or
// unlock throw instead of going unnoticed.

#pragma once

#include <pthread.h>

#include "GNonCopyable.h"

// The library's recursive in-process mutex.
class GMutex : private GNonCopyable {
public:
    GMutex();  // throws GSimpleException kErrMutexCannotCreateCommon
    ~GMutex();
    void Lock();    // throws GSimpleException kErrMutexCannotLock
    void Unlock();  // throws GSimpleException kErrMutexCannotUnlock

private:
    pthread_mutex_t mutex_;
};

// Holds a GMutex for the lifetime of the scope.
class GMutexHolder : private GNonCopyable {
public:
    explicit GMutexHolder(GMutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
    ~GMutexHolder() { mutex_.Unlock(); }

private:
    GMutex& mutex_;
};
