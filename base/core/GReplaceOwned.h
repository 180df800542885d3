#pragma once

#include <atomic>

// Puts `next` in `slot` and deletes the object it replaces when that one is owned. Putting back
// the object already there keeps it, so a caller never ends up holding a deleted object.
template <class T>
void GReplaceOwned(T*& slot, T* next, bool ownsPrevious = true)
{
    if (next == slot)
        return;
    T* previous = slot;
    slot = next;
    if (ownsPrevious)
        delete previous;
}

// The same for a slot read without a lock: the next object is published before the one it replaces
// is deleted.
template <class T>
void GReplaceOwned(std::atomic<T*>& slot, T* next)
{
    T* previous = slot.exchange(next, std::memory_order_acq_rel);
    if (previous != next)
        delete previous;
}
