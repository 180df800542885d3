#include "CFBaseCompat.h"

struct CFAllocator {};

namespace {
const CFAllocator nullAllocator{};
}

const CFAllocatorRef kCFAllocatorNull = &nullAllocator;

void CFRelease(CFTypeRef object)
{
    if (object == nullptr)
        return;
    if (object->retainCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete object;
}
