// Implements GMutex over a recursive POSIX mutex; each failure throws its own exception code.

#include "GMutex.h"

#include "base/messages/GException.h"

GMutex::GMutex()
{
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0)
        throw GSimpleException(kErrMutexCannotCreateCommon);
    const bool made =
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 && pthread_mutex_init(&mutex_, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    if (!made)
        throw GSimpleException(kErrMutexCannotCreateCommon);
}

GMutex::~GMutex()
{
    pthread_mutex_destroy(&mutex_);
}

void GMutex::Lock()
{
    if (pthread_mutex_lock(&mutex_) != 0)
        throw GSimpleException(kErrMutexCannotLock);
}

void GMutex::Unlock()
{
    if (pthread_mutex_unlock(&mutex_) != 0)
        throw GSimpleException(kErrMutexCannotUnlock);
}
