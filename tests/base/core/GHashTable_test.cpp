#include "base/core/GHashTable.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>
#include <vector>

#include "TrackedValue.h"

namespace {

int32_t HomeCount(const GHashTable<uint32_t, int>& table, uint32_t slot)
{
    return table.SlotAt(slot).HomeCount();
}

TEST(GHashCapacity, PicksTheFirstListedCapacityThatIsLargeEnough)
{
    const struct {
        int32_t n, capacity;
    } cases[] = {{-1, 7},
                 {0, 7},
                 {7, 7},
                 {8, 13},
                 {13, 13},
                 {14, 23},
                 {5472, 8219},
                 {43854, 87701},
                 {5613217, 5613217},
                 {5613218, 11226434},
                 {22452869, 44905736}};
    for (const auto& c : cases)
        EXPECT_EQ(GHashCapacity(c.n), c.capacity) << c.n;
}

TEST(GHashTable, GrowsAlongThePrimeListAtThreeQuarters)
{
    const uint32_t capacities[] = {7, 13, 23, 41, 67, 89, 127, 173, 263, 307, 389, 467, 587, 751};
    GHashTable<uint32_t, int> table;
    uint32_t key = 0;
    for (size_t i = 0; i + 1 < std::size(capacities); ++i) {
        const uint32_t limit = capacities[i] * 3 / 4;
        while (uint32_t(table.Count()) + 1 < limit) {
            table.Set(key, int(key));
            ++key;
        }
        EXPECT_EQ(table.Capacity(), capacities[i]) << "at " << table.Count() << " keys";
        table.Set(key, int(key));  // reaches three quarters
        ++key;
        EXPECT_EQ(table.Capacity(), capacities[i + 1]) << "at " << table.Count() << " keys";
    }
    for (uint32_t k = 0; k < key; ++k)
        ASSERT_NE(table.Find(k), nullptr) << k;
    EXPECT_EQ(table.Find(key), nullptr);
}

TEST(GHashTable, SizedTableHoldsItsExpectedCountWithoutGrowing)
{
    // Counts at which the next smaller capacity would just fill up: 4 fills 7, 9 fills 13, 4574 fills 8219.
    for (int32_t expected : {0, 1, 4, 5, 9, 10, 365, 4574}) {
        GHashTable<uint32_t, int> table(expected);
        const uint32_t capacity = table.Capacity();
        for (int32_t k = 0; k < expected; ++k)
            table.Set(uint32_t(k), k);
        EXPECT_EQ(table.Capacity(), capacity) << expected;
        for (int32_t k = 0; k < expected; ++k)
            ASSERT_NE(table.Find(uint32_t(k)), nullptr) << k;
    }
}

TEST(GHashTable, KeysSharingAHomeSlotProbeOnward)
{
    GHashTable<uint32_t, int> table;
    table.Set(3, 30);
    table.Set(10, 100);  // home 3, stored in 4
    table.Set(4, 40);    // home 4, stored in 5
    table.Set(6, 60);
    EXPECT_EQ(table.Capacity(), 7u);
    table.Set(13, 130);  // the 5th key reaches three quarters of 7
    EXPECT_EQ(table.Capacity(), 13u);
    for (uint32_t key : {3u, 10u, 4u, 6u, 13u})
        EXPECT_NE(table.Find(key), nullptr) << key;

    GHashTable<uint32_t, int> small;
    small.Set(3, 30);
    small.Set(10, 100);
    small.Set(4, 40);
    small.Set(6, 60);
    EXPECT_EQ(small.Capacity(), 7u);
    EXPECT_EQ(small.SlotAt(4).key, 10u);
    EXPECT_EQ(small.SlotAt(5).key, 4u);
    EXPECT_EQ(HomeCount(small, 3), 2);
    EXPECT_EQ(HomeCount(small, 4), 1);

    small.Remove(3);  // leaves no marker: slot 3 is free, its home count still covers key 10
    EXPECT_FALSE(small.SlotAt(3).IsOccupied());
    EXPECT_EQ(HomeCount(small, 3), 1);
    ASSERT_NE(small.Find(10), nullptr);
    EXPECT_EQ(*small.Find(10), 100);
    ASSERT_NE(small.Find(4), nullptr);

    small.Set(17, 170);  // home 3: takes the first free slot it meets, the home itself
    EXPECT_EQ(small.SlotAt(3).key, 17u);
    small.Remove(10);  // slot 4 now free between home 3 and key 4
    EXPECT_EQ(*small.Find(4), 40);
    EXPECT_EQ(*small.Find(17), 170);
    EXPECT_EQ(small.Find(10), nullptr);

    small.Remove(6);
    small.Set(13, 130);  // home 6 wraps past the end when slot 6 is taken
    small.Set(20, 200);
    EXPECT_EQ(small.SlotAt(6).key, 13u);
    EXPECT_EQ(small.SlotAt(0).key, 20u);
    EXPECT_EQ(*small.Find(20), 200);
}

// Every key lands on one home slot: probing relies on the home count alone.
struct SameHome {
    int id;
    uint32_t Hash() const { return 5; }
    bool operator==(const SameHome& other) const { return id == other.id; }
};

TEST(GHashTable, ProbingFindsEveryKeyOfACrowdedHome)
{
    GHashTable<SameHome, int> table;
    for (int i = 0; i < 40; ++i)
        table.Set({i}, i);
    for (int i = 0; i < 40; i += 3)
        EXPECT_TRUE(table.Remove({i}));
    for (int i = 0; i < 40; ++i) {
        const int* value = table.Find({i});
        if (i % 3 == 0) {
            EXPECT_EQ(value, nullptr) << i;
        } else {
            EXPECT_TRUE(value && *value == i) << i;
        }
    }
    EXPECT_FALSE(table.Remove({100}));
}

TEST(GHashTable, AgreesWithAReferenceMapUnderRandomChanges)
{
    std::mt19937 random(42);
    GHashTable<int32_t, int> table;
    std::unordered_map<int32_t, int> reference;
    for (int step = 0; step < 200000; ++step) {
        const int32_t key = int32_t(random() % 600) - 100;  // negative keys too
        switch (random() % 3) {
        case 0:
            table.Set(key, step);
            reference[key] = step;
            break;
        case 1:
            EXPECT_EQ(table.Remove(key), reference.erase(key) == 1);
            break;
        default: {
            const int* value = table.Find(key);
            const auto it = reference.find(key);
            ASSERT_EQ(value != nullptr, it != reference.end()) << key;
            if (value) {
                ASSERT_EQ(*value, it->second);
            }
        }
        }
        ASSERT_EQ(size_t(table.Count()), reference.size());
    }
    size_t walked = 0;
    for (const auto& slot : table) {
        EXPECT_EQ(reference.at(slot.key), slot.value);
        ++walked;
    }
    EXPECT_EQ(walked, reference.size());
}

TEST(GHashTable, WalksOccupiedSlotsInSlotOrder)
{
    GHashTable<uint32_t, int> table;
    for (uint32_t key : {5u, 1u, 3u})
        table.Set(key, int(key));
    std::vector<uint32_t> keys;
    for (const auto& slot : table)
        keys.push_back(slot.key);
    EXPECT_EQ(keys, (std::vector<uint32_t>{1, 3, 5}));
}

TEST(GHashTable, OwnsKeysAndValues)
{
    TrackedValue::Reset();
    {
        GHashTable<uint32_t, TrackedValue> table;
        for (uint32_t k = 0; k < 20; ++k)
            table.Set(k, TrackedValue(int(k)));  // grows twice on the way
        EXPECT_EQ(TrackedValue::live, 20);
        table.Set(3, TrackedValue(33));  // replaced in place
        EXPECT_EQ(TrackedValue::live, 20);
        EXPECT_EQ(table.Find(3)->value, 33);

        GHashTable<uint32_t, TrackedValue> copy(table);
        EXPECT_EQ(TrackedValue::live, 40);
        table.Remove(4);
        EXPECT_EQ(TrackedValue::live, 39);
        table.Clear();
        EXPECT_EQ(TrackedValue::live, 20);
        EXPECT_EQ(table.Count(), 0);
        EXPECT_EQ(copy.Count(), 20);
        EXPECT_EQ(copy.Find(4)->value, 4);

        table = copy;
        EXPECT_EQ(table.Capacity(), copy.Capacity());
        EXPECT_EQ(table.Find(19)->value, 19);
        table.Set(100, table.SlotAt(uint32_t(table.FindSlot(19))).value);  // a value from the table itself
        EXPECT_EQ(table.Find(100)->value, 19);
    }
    EXPECT_EQ(TrackedValue::live, 0);
}

TEST(GHashTable, NestedTablesAsValues)
{
    GHashTable<uint32_t, GHashTable<uint32_t, int>> sections;
    for (uint32_t s = 0; s < 10; ++s) {
        GHashTable<uint32_t, int> entries;
        for (uint32_t e = 0; e < s; ++e)
            entries.Set(e, int(s * 100 + e));
        sections.Set(s, entries);
    }
    for (uint32_t s = 0; s < 10; ++s) {
        const auto* entries = sections.Find(s);
        ASSERT_NE(entries, nullptr);
        EXPECT_EQ(entries->Count(), int32_t(s));
        if (s > 0) {
            EXPECT_EQ(*entries->Find(s - 1), int(s * 100 + s - 1));
        }
    }
}

}  // namespace
