#include "GMutex.h"

#include "GException.h"

namespace {

enum : int32_t {
    kMutexLockFailed = 40202,
    kMutexUnlockFailed = 40203,
    kMutexCreateFailed = 40204,
};

}  // namespace

GMutex::GMutex()
{
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0)
        throw GSimpleException(kMutexCreateFailed);
    const bool made = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
                      pthread_mutex_init(&mutex_, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    if (!made)
        throw GSimpleException(kMutexCreateFailed);
}

GMutex::~GMutex()
{
    pthread_mutex_destroy(&mutex_);
}

void GMutex::Lock()
{
    if (pthread_mutex_lock(&mutex_) != 0)
        throw GSimpleException(kMutexLockFailed);
}

void GMutex::Unlock()
{
    if (pthread_mutex_unlock(&mutex_) != 0)
        throw GSimpleException(kMutexUnlockFailed);
}
