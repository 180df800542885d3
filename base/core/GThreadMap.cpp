#include "GThreadMap.h"

#include <pthread.h>

#include <type_traits>

static_assert(std::is_integral_v<pthread_t> && sizeof(pthread_t) <= sizeof(uint64_t), "thread ids are keyed whole");

// Two threads whose ids differ only above the low 32 bits must not share an object.
uint64_t GCurrentThreadId()
{
    return uint64_t(pthread_self());
}
