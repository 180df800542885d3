#pragma once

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
