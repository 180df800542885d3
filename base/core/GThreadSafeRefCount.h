#pragma once

#include <atomic>
#include <cstdint>

// Base of objects shared across threads by an atomic count; the last Release deletes the object.
class GThreadSafeRefCount {
public:
    GThreadSafeRefCount() = default;
    // A copy is a new object: it starts unreferenced.
    GThreadSafeRefCount(const GThreadSafeRefCount&) {}
    GThreadSafeRefCount& operator=(const GThreadSafeRefCount&) { return *this; }
    virtual ~GThreadSafeRefCount();

    void AddRef();
    int32_t Release();  // the new count; at 0 the object has been deleted
    int32_t GetRefCount() const { return refCount_.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> refCount_{0};
};
