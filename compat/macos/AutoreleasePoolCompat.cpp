// Implements autorelease pools as a per-thread nesting count. Nothing is autoreleased here, so a
// pool only records how deep the thread's pools are nested.

#include "AutoreleasePoolCompat.h"

struct NSAutoreleasePool {
    int level;  // pools of this thread open before this one
};

namespace {
thread_local int openPools = 0;
}

NSAutoreleasePool* NSAutoreleasePoolCreate()
{
    return new NSAutoreleasePool{openPools++};
}

void NSAutoreleasePoolDrain(NSAutoreleasePool* pool)
{
    if (pool == nullptr)
        return;
    openPools = pool->level;
    delete pool;
}

int NSAutoreleasePoolCompatDepth()
{
    return openPools;
}
