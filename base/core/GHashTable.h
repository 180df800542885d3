// The library's hash map, GHashTable, with the key hashing it relies on. The templates are here
// in full; only the prime capacity list is compiled, in GHashTable.cpp.

#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "GPoolAllocator.h"

// Capacity for at least n slots from the library's prime list (7 below 8; beyond the list, doubling).
int32_t GHashCapacity(int32_t n);

// Hash of a key: integers, enums and pointers are their own hash; other key types provide Hash().
template <class K>
uint64_t GHashKey(const K& key)
{
    if constexpr (std::is_integral_v<K> || std::is_enum_v<K>) {
        using Raw = std::conditional_t<std::is_enum_v<K>, std::underlying_type<K>, std::common_type<K>>;
        return uint64_t(std::make_unsigned_t<typename Raw::type>(key));
    } else if constexpr (std::is_pointer_v<K>) {
        return uint64_t(reinterpret_cast<uintptr_t>(key));
    } else {
        return uint64_t(key.Hash());
    }
}

// The library's open-addressing hash map in pool storage; grows along the prime list at three-quarters load.
// Keys and values are moved by copying their bytes. Removed and cleared values are destroyed; pointer
// values are not deleted (their owners dispose of them).
template <class K, class V>
class GHashTable {
public:
    // Bit 31 of meta marks an occupied slot; bits 0..30 count the keys whose home is this slot.
    struct Slot {
        K key;
        V value;
        int32_t meta;
        bool IsOccupied() const { return (meta & kOccupied) != 0; }
        int32_t HomeCount() const { return meta & ~kOccupied; }
    };

    // Walks the occupied slots in slot order.
    template <class S>
    class SlotWalker {
    public:
        SlotWalker(S* at, S* end) : at_(at), end_(end) { SkipFree(); }
        S& operator*() const { return *at_; }
        S* operator->() const { return at_; }
        SlotWalker& operator++()
        {
            ++at_;
            SkipFree();
            return *this;
        }
        bool operator!=(const SlotWalker& other) const { return at_ != other.at_; }

    private:
        void SkipFree()
        {
            while (at_ != end_ && !at_->IsOccupied())
                ++at_;
        }
        S* at_;
        S* end_;
    };

    GHashTable();
    // Sized once for `expected` keys: filling it up to that many never grows it.
    explicit GHashTable(int32_t expected);
    GHashTable(const GHashTable& other);
    GHashTable& operator=(const GHashTable& other);
    ~GHashTable();

    V* Find(const K& key);
    const V* Find(const K& key) const;
    int32_t FindSlot(const K& key) const;    // -1 when absent
    void Set(const K& key, const V& value);  // insert or replace
    bool Remove(const K& key);
    void Clear();  // keeps the capacity

    int32_t Count() const { return count_; }
    uint32_t Capacity() const { return capacity_; }
    const Slot& SlotAt(uint32_t index) const { return slots_[index]; }
    Slot& SlotAt(uint32_t index) { return slots_[index]; }
    SlotWalker<Slot> begin() { return {slots_, slots_ + capacity_}; }
    SlotWalker<Slot> end() { return {slots_ + capacity_, slots_ + capacity_}; }
    SlotWalker<const Slot> begin() const { return {slots_, slots_ + capacity_}; }
    SlotWalker<const Slot> end() const { return {slots_ + capacity_, slots_ + capacity_}; }

private:
    static constexpr int32_t kOccupied = INT32_MIN;

    struct Probe {
        int64_t found = -1;      // slot holding the key
        int64_t firstFree = -1;  // first free slot met, the home slot included
        uint32_t home = 0;       // the key's home slot
        uint32_t last = 0;       // last slot probed
    };

    static Slot* AllocateSlots(uint32_t capacity);
    static void FreeSlots(Slot* table, uint32_t capacity);
    uint32_t Home(const K& key) const { return uint32_t(GHashKey(key) % capacity_); }
    Probe Look(const K& key) const;
    uint32_t InsertionSlot(const Probe& probe) const;
    void Occupy(uint32_t slot, uint32_t home);
    void DestroySlot(Slot& slot);
    void Grow();
    void Swap(GHashTable& other);

    Slot* slots_;
    uint32_t capacity_;
    int32_t count_ = 0;
};

template <class K, class V>
typename GHashTable<K, V>::Slot* GHashTable<K, V>::AllocateSlots(uint32_t capacity)
{
    // Not named "slots": Qt's headers define that word away.
    Slot* table = static_cast<Slot*>(GPoolAllocator::GetInstance()->Allocate(sizeof(Slot) * capacity));
    for (uint32_t i = 0; i < capacity; ++i)
        table[i].meta = 0;
    return table;
}

template <class K, class V>
void GHashTable<K, V>::FreeSlots(Slot* table, uint32_t capacity)
{
    GPoolAllocator::GetInstance()->Free(table, sizeof(Slot) * capacity);
}

template <class K, class V>
GHashTable<K, V>::GHashTable() : slots_(AllocateSlots(7)), capacity_(7)
{
}

// Growth comes when the count reaches three quarters of the capacity (rounded down), so three
// quarters of the capacity must exceed the expected count.
template <class K, class V>
GHashTable<K, V>::GHashTable(int32_t expected)
    : capacity_(uint32_t(GHashCapacity(int32_t(((int64_t(expected < 0 ? 0 : expected) + 1) * 4 + 2) / 3))))
{
    slots_ = AllocateSlots(capacity_);
}

template <class K, class V>
GHashTable<K, V>::GHashTable(const GHashTable& other)
    : slots_(AllocateSlots(other.capacity_)), capacity_(other.capacity_)
{
    try {
        for (uint32_t i = 0; i < capacity_; ++i) {
            const Slot& from = other.slots_[i];
            if (!from.IsOccupied())
                continue;
            new (&slots_[i].key) K(from.key);
            try {
                new (&slots_[i].value) V(from.value);
            } catch (...) {
                slots_[i].key.~K();
                throw;
            }
            slots_[i].meta = kOccupied;
            ++count_;
        }
    } catch (...) {
        Clear();
        FreeSlots(slots_, capacity_);
        throw;
    }
    for (uint32_t i = 0; i < capacity_; ++i)
        slots_[i].meta = other.slots_[i].meta;
}

template <class K, class V>
GHashTable<K, V>& GHashTable<K, V>::operator=(const GHashTable& other)
{
    if (this != &other) {
        GHashTable copy(other);
        Swap(copy);
    }
    return *this;
}

template <class K, class V>
GHashTable<K, V>::~GHashTable()
{
    Clear();
    FreeSlots(slots_, capacity_);
}

template <class K, class V>
void GHashTable<K, V>::Swap(GHashTable& other)
{
    std::swap(slots_, other.slots_);
    std::swap(capacity_, other.capacity_);
    std::swap(count_, other.count_);
}

// Walks from the home slot until every key with that home has been seen; free slots do not stop it.
template <class K, class V>
typename GHashTable<K, V>::Probe GHashTable<K, V>::Look(const K& key) const
{
    Probe probe;
    const uint32_t home = Home(key);
    const Slot& first = slots_[home];
    probe.home = home;
    probe.last = home;
    if (!first.IsOccupied()) {
        probe.firstFree = home;
    } else if (first.key == key) {
        probe.found = home;
        return probe;
    }
    int32_t seen = first.IsOccupied() && Home(first.key) == home ? 1 : 0;
    uint32_t at = home;
    while (seen < first.HomeCount()) {
        at = at + 1 == capacity_ ? 0 : at + 1;
        const Slot& slot = slots_[at];
        if (!slot.IsOccupied()) {
            if (probe.firstFree < 0)
                probe.firstFree = at;
            continue;
        }
        if (Home(slot.key) != home)
            continue;
        if (slot.key == key) {
            probe.found = at;
            break;
        }
        ++seen;
    }
    probe.last = at;
    return probe;
}

template <class K, class V>
uint32_t GHashTable<K, V>::InsertionSlot(const Probe& probe) const
{
    if (probe.firstFree >= 0)
        return uint32_t(probe.firstFree);
    // The load stays below three quarters, so a free slot always follows.
    uint32_t at = probe.last;
    do {
        at = at + 1 == capacity_ ? 0 : at + 1;
    } while (slots_[at].IsOccupied());
    return at;
}

template <class K, class V>
void GHashTable<K, V>::Occupy(uint32_t slot, uint32_t home)
{
    slots_[slot].meta |= kOccupied;
    ++slots_[home].meta;
    ++count_;
}

template <class K, class V>
void GHashTable<K, V>::DestroySlot(Slot& slot)
{
    slot.key.~K();
    slot.value.~V();
    slot.meta &= ~kOccupied;
}

template <class K, class V>
V* GHashTable<K, V>::Find(const K& key)
{
    const int32_t slot = FindSlot(key);
    return slot < 0 ? nullptr : &slots_[slot].value;
}

template <class K, class V>
const V* GHashTable<K, V>::Find(const K& key) const
{
    const int32_t slot = FindSlot(key);
    return slot < 0 ? nullptr : &slots_[slot].value;
}

template <class K, class V>
int32_t GHashTable<K, V>::FindSlot(const K& key) const
{
    return int32_t(Look(key).found);
}

template <class K, class V>
void GHashTable<K, V>::Set(const K& key, const V& value)
{
    const Probe probe = Look(key);
    if (probe.found >= 0) {
        slots_[probe.found].value = value;
        return;
    }
    // Copies are made before any growth, so key or value may live in this table.
    const uint32_t at = InsertionSlot(probe);
    new (&slots_[at].key) K(key);
    try {
        new (&slots_[at].value) V(value);
    } catch (...) {
        slots_[at].key.~K();
        throw;
    }
    Occupy(at, probe.home);
    if (int64_t(count_) >= int64_t(capacity_) * 3 / 4)
        Grow();
}

template <class K, class V>
void GHashTable<K, V>::Grow()
{
    const uint32_t oldCapacity = capacity_;
    // The next capacity of the list (7 grows to 13); beyond the list capacities double.
    const uint32_t newCapacity = uint32_t(GHashCapacity(int32_t(oldCapacity) + 1));
    Slot* old = slots_;
    slots_ = AllocateSlots(newCapacity);
    capacity_ = newCapacity;
    count_ = 0;
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        if (!old[i].IsOccupied())
            continue;
        const Probe probe = Look(old[i].key);
        const uint32_t at = InsertionSlot(probe);
        std::memcpy(static_cast<void*>(&slots_[at].key), static_cast<const void*>(&old[i].key), sizeof(K));
        std::memcpy(static_cast<void*>(&slots_[at].value), static_cast<const void*>(&old[i].value), sizeof(V));
        Occupy(at, probe.home);
    }
    FreeSlots(old, oldCapacity);
}

template <class K, class V>
bool GHashTable<K, V>::Remove(const K& key)
{
    const Probe probe = Look(key);
    if (probe.found < 0)
        return false;
    DestroySlot(slots_[probe.found]);
    --slots_[probe.home].meta;
    --count_;
    return true;
}

template <class K, class V>
void GHashTable<K, V>::Clear()
{
    for (uint32_t i = 0; i < capacity_; ++i) {
        if (slots_[i].IsOccupied())
            DestroySlot(slots_[i]);
        slots_[i].meta = 0;
    }
    count_ = 0;
}
