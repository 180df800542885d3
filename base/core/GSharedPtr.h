// GSharedPtr, a shared owner with a plain count. It is not safe to share one object's owners
// across threads; GThreadSafeRefCount is for that.

#pragma once

#include <cstdint>

#include "GPoolAllocator.h"

// Shared ownership of one object through a plain (not atomic) count in a small pool block.
template <class T>
class GSharedPtr {
public:
    GSharedPtr() = default;
    explicit GSharedPtr(T* object) { Adopt(object); }
    GSharedPtr(const GSharedPtr& other) : block_(other.block_) { AddRef(); }
    GSharedPtr& operator=(const GSharedPtr& other);
    ~GSharedPtr() { Release(); }

    // Takes ownership of object; holding it already changes nothing.
    void Reset(T* object = nullptr);
    GSharedPtr& operator=(T* object)
    {
        Reset(object);
        return *this;
    }

    T* Get() const { return block_ ? block_->object : nullptr; }
    T& operator*() const { return *block_->object; }
    T* operator->() const { return block_->object; }
    explicit operator bool() const { return block_ != nullptr; }
    int32_t UseCount() const { return block_ ? block_->refCount : 0; }
    bool operator==(const GSharedPtr& other) const { return Get() == other.Get(); }
    bool operator!=(const GSharedPtr& other) const { return Get() != other.Get(); }

private:
    struct Block : GFastAllocatable {
        T* object;
        int32_t refCount;
    };

    void Adopt(T* object);
    void AddRef()
    {
        if (block_)
            ++block_->refCount;
    }
    void Release();

    Block* block_ = nullptr;
};

template <class T>
GSharedPtr<T>& GSharedPtr<T>::operator=(const GSharedPtr& other)
{
    // Taking the new reference first keeps the object alive when both share it.
    Block* held = other.block_;
    if (held)
        ++held->refCount;
    Release();
    block_ = held;
    return *this;
}

template <class T>
void GSharedPtr<T>::Reset(T* object)
{
    if (object && object == Get())
        return;
    Release();
    Adopt(object);
}

template <class T>
void GSharedPtr<T>::Adopt(T* object)
{
    if (!object)
        return;
    try {
        block_ = new Block;
    } catch (...) {
        delete object;
        throw;
    }
    block_->object = object;
    block_->refCount = 1;
}

template <class T>
void GSharedPtr<T>::Release()
{
    Block* block = block_;
    if (!block)
        return;
    block_ = nullptr;
    if (--block->refCount <= 0) {
        delete block->object;
        delete block;
    }
}
