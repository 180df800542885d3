// GTable, the library's growable array, and its iterator. Iterators register with their table,
// which is why a walk stays valid when elements are inserted or removed during it.

#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>

#include "GNonCopyable.h"
#include "GPoolAllocator.h"

template <class T>
class GTableIterator;

// The library's growable array in pool storage; live iterators survive changes made during a walk.
// Elements are moved by copying their bytes, so T must be movable that way.
template <class T>
class GTable {
public:
    // The character table returns itself from Append, so that appends chain.
    using AppendResult = std::conditional_t<std::is_same_v<T, char>, GTable&, T&>;

    GTable() = default;
    GTable(const GTable& other) { Append(other.items_, other.count_); }
    GTable(GTable&& other) noexcept { TakeStorage(other); }
    GTable& operator=(const GTable& other);
    GTable& operator=(GTable&& other) noexcept;
    ~GTable();

    int32_t Count() const { return count_; }
    int32_t Capacity() const { return capacity_; }
    bool IsEmpty() const { return count_ == 0; }
    T& operator[](int32_t index)
    {
        assert(index >= 0 && index < count_);
        return items_[index];
    }
    const T& operator[](int32_t index) const
    {
        assert(index >= 0 && index < count_);
        return items_[index];
    }
    T* begin() { return items_; }
    T* end() { return items_ + count_; }
    const T* begin() const { return items_; }
    const T* end() const { return items_ + count_; }

    T& Insert(int32_t index, const T& value);  // index 0..Count()
    AppendResult Append(const T& value);
    void Append(const T* values, int32_t n);
    void Reserve(int32_t n);
    void RemoveAt(int32_t index);
    void Remove(const T& value);         // one equal element, preferring one under a live iterator
    int32_t Find(const T& value) const;  // -1 when none
    void Clear();                        // keeps the storage

private:
    friend class GTableIterator<T>;

    bool Holds(const T* p) const;
    void ReleaseStorage();
    void TakeStorage(GTable& other);
    void AdjustForInsert(int32_t at);
    void AdjustForRemove(int32_t at);
    static void MoveBytes(T* to, const T* from, int32_t n)
    {
        std::memmove(static_cast<void*>(to), static_cast<const void*>(from), sizeof(T) * size_t(n));
    }

    T* items_ = nullptr;
    int32_t capacity_ = 0;
    int32_t count_ = 0;
    GTableIterator<T>* iterators_ = nullptr;
};

// A walk over a GTable, forward or reverse, kept valid while the table changes.
// Usage: for (GTableIterator<T> it(table); it.Next();) use(it.Current());
template <class T>
class GTableIterator : private GNonCopyable {
public:
    explicit GTableIterator(GTable<T>& table, bool reverse = false);
    ~GTableIterator();

    bool Next();  // steps to the next element; false when the walk is over
    T& Current() const;
    int32_t Index() const { return index_; }
    bool IsTableAlive() const { return state_ != kInvalid; }

private:
    friend class GTable<T>;
    enum : int32_t { kPositioned = 0, kInvalid = 1, kRemoved = 2 };

    GTable<T>* table_;
    bool reverse_;
    int32_t index_;
    int32_t state_ = kPositioned;
    GTableIterator* next_;
};

// ---- GTable ----

template <class T>
GTable<T>& GTable<T>::operator=(const GTable& other)
{
    if (this != &other) {
        Clear();
        Append(other.items_, other.count_);
    }
    return *this;
}

template <class T>
GTable<T>& GTable<T>::operator=(GTable&& other) noexcept
{
    if (this != &other) {
        Clear();
        ReleaseStorage();
        TakeStorage(other);
    }
    return *this;
}

template <class T>
GTable<T>::~GTable()
{
    Clear();
    ReleaseStorage();
    for (GTableIterator<T>* it = iterators_; it;) {
        GTableIterator<T>* next = it->next_;
        it->index_ = -1;
        it->state_ = GTableIterator<T>::kInvalid;
        it->next_ = nullptr;
        it = next;
    }
}

template <class T>
bool GTable<T>::Holds(const T* p) const
{
    std::less<const T*> before;
    return count_ > 0 && !before(p, items_) && before(p, items_ + count_);
}

template <class T>
void GTable<T>::ReleaseStorage()
{
    if (capacity_ != 0)
        GPoolAllocator::GetInstance()->Free(items_, sizeof(T) * size_t(capacity_));
    items_ = nullptr;
    capacity_ = 0;
}

// Live iterators stay registered with the moved-from table, which is left empty.
template <class T>
void GTable<T>::TakeStorage(GTable& other)
{
    items_ = other.items_;
    capacity_ = other.capacity_;
    count_ = other.count_;
    other.items_ = nullptr;
    other.capacity_ = 0;
    other.count_ = 0;
}

template <class T>
T& GTable<T>::Insert(int32_t index, const T& value)
{
    assert(index >= 0 && index <= count_);
    // Copy first: value may be one of our own elements, which growing or shifting would move away,
    // and a copy that throws then leaves the table untouched.
    alignas(T) unsigned char staged[sizeof(T)];
    T* copy = new (staged) T(value);
    if (count_ == capacity_) {
        try {
            Reserve(count_ <= 0 ? 2 : 2 * count_);
        } catch (...) {
            copy->~T();
            throw;
        }
    }
    MoveBytes(items_ + index + 1, items_ + index, count_ - index);
    MoveBytes(items_ + index, copy, 1);
    ++count_;
    AdjustForInsert(index);
    return items_[index];
}

template <class T>
typename GTable<T>::AppendResult GTable<T>::Append(const T& value)
{
    T& element = Insert(count_, value);
    if constexpr (std::is_same_v<T, char>) {
        (void)element;
        return *this;
    } else {
        return element;
    }
}

template <class T>
void GTable<T>::Append(const T* values, int32_t n)
{
    if (n <= 0)
        return;
    // Appending never moves existing elements, so a source inside this table is found again by index.
    const bool own = Holds(values);
    const int32_t from = own ? int32_t(values - items_) : 0;
    if (iterators_) {
        for (int32_t i = 0; i < n; ++i)
            Insert(count_, own ? items_[from + i] : values[i]);
        return;
    }
    if (count_ + n > capacity_)
        Reserve(count_ + n > 2 * capacity_ ? count_ + n : 2 * capacity_);
    const T* source = own ? items_ + from : values;
    for (int32_t i = 0; i < n; ++i) {
        new (items_ + count_) T(source[i]);
        ++count_;
    }
}

template <class T>
void GTable<T>::Reserve(int32_t n)
{
    if (capacity_ >= n)
        return;
    T* grown = static_cast<T*>(GPoolAllocator::GetInstance()->Allocate(sizeof(T) * size_t(n)));
    if (count_ > 0)
        MoveBytes(grown, items_, count_);
    ReleaseStorage();
    items_ = grown;
    capacity_ = n;
}

template <class T>
void GTable<T>::RemoveAt(int32_t index)
{
    assert(index >= 0 && index < count_);
    items_[index].~T();
    --count_;
    MoveBytes(items_ + index, items_ + index + 1, count_ - index);
    AdjustForRemove(index);
}

template <class T>
void GTable<T>::Remove(const T& value)
{
    const int32_t index = Find(value);
    if (index >= 0)
        RemoveAt(index);
}

template <class T>
int32_t GTable<T>::Find(const T& value) const
{
    for (const GTableIterator<T>* it = iterators_; it; it = it->next_) {
        if (it->state_ == GTableIterator<T>::kPositioned && it->index_ >= 0 && it->index_ < count_ &&
            items_[it->index_] == value)
            return it->index_;
    }
    for (int32_t i = 0; i < count_; ++i) {
        if (items_[i] == value)
            return i;
    }
    return -1;
}

template <class T>
void GTable<T>::Clear()
{
    // Last to first; the count drops first so that a destructor re-entering the table sees no dead element.
    while (count_ > 0) {
        --count_;
        items_[count_].~T();
    }
}

template <class T>
void GTable<T>::AdjustForInsert(int32_t at)
{
    for (GTableIterator<T>* it = iterators_; it; it = it->next_) {
        if (it->state_ == GTableIterator<T>::kPositioned) {
            if (it->index_ >= at)
                ++it->index_;
        } else if (it->state_ == GTableIterator<T>::kRemoved) {
            if (it->reverse_ ? it->index_ > at : it->index_ + 1 >= at)
                ++it->index_;
        }
    }
}

template <class T>
void GTable<T>::AdjustForRemove(int32_t at)
{
    for (GTableIterator<T>* it = iterators_; it; it = it->next_) {
        if (it->state_ == GTableIterator<T>::kInvalid)
            continue;
        if (it->index_ > at) {
            --it->index_;
        } else if (it->index_ == at) {
            it->state_ = GTableIterator<T>::kRemoved;
            it->index_ = it->reverse_ ? at : at - 1;
        }
    }
}

// ---- GTableIterator ----

template <class T>
GTableIterator<T>::GTableIterator(GTable<T>& table, bool reverse)
    : table_(&table), reverse_(reverse), index_(reverse ? table.count_ : -1), next_(table.iterators_)
{
    table.iterators_ = this;
}

template <class T>
GTableIterator<T>::~GTableIterator()
{
    if (state_ == kInvalid)
        return;
    for (GTableIterator** link = &table_->iterators_; *link; link = &(*link)->next_) {
        if (*link == this) {
            *link = next_;
            break;
        }
    }
}

template <class T>
bool GTableIterator<T>::Next()
{
    if (state_ == kInvalid)
        return false;
    const int32_t count = table_->count_;
    state_ = kPositioned;
    if (!reverse_) {
        const int32_t n = index_ + 1;
        index_ = n < count ? n : count;
        return n < count;
    }
    // Bounded by the count: after Clear the old position lies beyond the live elements.
    const int32_t from = index_ < count ? index_ : count;
    if (from <= 0) {
        index_ = -1;
        return false;
    }
    index_ = from - 1;
    return true;
}

template <class T>
T& GTableIterator<T>::Current() const
{
    assert(state_ == kPositioned && index_ >= 0 && index_ < table_->count_);
    return table_->items_[index_];
}
