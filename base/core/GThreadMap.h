// GThreadMap, which gives each thread its own object of one type, and the thread id that keys it.

#pragma once

#include <cstdint>

#include "GHashTable.h"
#include "GMutex.h"
#include "GNonCopyable.h"
#include "GTable.h"

// The calling thread's id, whole: the key of every per-thread table.
uint64_t GCurrentThreadId();

// One object of type T per thread, made on demand; emptied objects are kept for reuse, up to 5.
template <class T>
class GThreadMap : private GNonCopyable {
public:
    static constexpr int32_t kMaxSpares = 5;

    GThreadMap() = default;
    ~GThreadMap();

    T* Get();        // the calling thread's object, created (or a spare reused) when missing
    T* Find();       // the calling thread's object, or null
    void Release();  // the calling thread gives its (emptied) object back
    int32_t SpareCount();

private:
    GMutex mutex_;
    GHashTable<uint64_t, T*> map_;
    GTable<T*> spares_;
};

template <class T>
GThreadMap<T>::~GThreadMap()
{
    for (int32_t i = spares_.Count() - 1; i >= 0; --i)
        delete spares_[i];
    for (auto& slot : map_)
        delete slot.value;
}

template <class T>
T* GThreadMap<T>::Get()
{
    GMutexHolder hold(mutex_);
    const uint64_t thread = GCurrentThreadId();
    if (T** object = map_.Find(thread))
        return *object;
    T* object;
    if (spares_.IsEmpty()) {
        object = new T();
    } else {
        object = spares_[spares_.Count() - 1];
        spares_.RemoveAt(spares_.Count() - 1);
    }
    try {
        map_.Set(thread, object);
    } catch (...) {
        delete object;
        throw;
    }
    return object;
}

template <class T>
T* GThreadMap<T>::Find()
{
    GMutexHolder hold(mutex_);
    T** object = map_.Find(GCurrentThreadId());
    return object ? *object : nullptr;
}

template <class T>
void GThreadMap<T>::Release()
{
    GMutexHolder hold(mutex_);
    const uint64_t thread = GCurrentThreadId();
    T** found = map_.Find(thread);
    if (!found)
        return;
    T* object = *found;
    map_.Remove(thread);
    if (spares_.Count() >= kMaxSpares) {
        delete object;
        return;
    }
    try {
        spares_.Append(object);
    } catch (...) {
        delete object;
        throw;
    }
}

template <class T>
int32_t GThreadMap<T>::SpareCount()
{
    GMutexHolder hold(mutex_);
    return spares_.Count();
}
