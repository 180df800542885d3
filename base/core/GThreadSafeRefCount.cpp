// Implements the atomic reference count; the release that reaches zero deletes the object.

#include "GThreadSafeRefCount.h"

GThreadSafeRefCount::~GThreadSafeRefCount() = default;

void GThreadSafeRefCount::AddRef()
{
    refCount_.fetch_add(1, std::memory_order_relaxed);
}

int32_t GThreadSafeRefCount::Release()
{
    // Acquire-release so that the deleting thread sees every other holder's writes.
    const int32_t count = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0)
        delete this;
    return count;
}
