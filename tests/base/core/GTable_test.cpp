#include "base/core/GTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "TrackedValue.h"

namespace {

GTable<char> Letters(const char* letters)
{
    GTable<char> table;
    for (const char* c = letters; *c; ++c)
        table.Append(*c);
    return table;
}

std::string Text(const GTable<char>& table)
{
    return std::string(table.begin(), table.end());
}

TEST(GTable, CapacityStartsAtTwoAndDoubles)
{
    GTable<int> table;
    EXPECT_EQ(table.Capacity(), 0);
    const int expected[] = {2, 2, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 9; ++i) {
        table.Append(i);
        EXPECT_EQ(table.Capacity(), expected[i]) << "after " << i + 1 << " elements";
    }
    table.Reserve(3);  // smaller than the capacity: nothing
    EXPECT_EQ(table.Capacity(), 16);
}

TEST(GTable, InsertRemoveFindKeepOrder)
{
    GTable<char> table = Letters("ACE");
    table.Insert(1, 'B');
    table.Insert(3, 'D');
    table.Insert(0, '_');
    EXPECT_EQ(Text(table), "_ABCDE");
    table.RemoveAt(0);
    table.Remove('C');
    table.Remove('Z');
    EXPECT_EQ(Text(table), "ABDE");
    EXPECT_EQ(table.Find('D'), 2);
    EXPECT_EQ(table.Find('C'), -1);
    GTable<char> chained;
    chained.Append('x').Append('y');
    EXPECT_EQ(Text(chained), "xy");
}

// Sources inside the table itself: the copy is taken before storage is released or shifted.
TEST(GTable, InsertingItsOwnElementCopiesItFirst)
{
    struct Wide {
        int64_t a, b;
        bool operator==(const Wide& o) const { return a == o.a && b == o.b; }
    };
    GTable<Wide> table;
    table.Append({11, 12});
    table.Append({21, 22});
    ASSERT_EQ(table.Count(), table.Capacity());
    table.Append(table[0]);  // grows
    EXPECT_EQ(table[2], (Wide{11, 12}));
    table.Insert(0, table[2]);  // shifts
    EXPECT_EQ(table[0], (Wide{11, 12}));
    table.Insert(1, table[2]);  // shifts the source itself
    EXPECT_EQ(table[1], (Wide{21, 22}));
    ASSERT_EQ(table.Count(), 5);
    table.Append(table.begin(), table.Count());  // grows, source is the whole table
    ASSERT_EQ(table.Count(), 10);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(table[i + 5], table[i]) << i;
}

TEST(GTable, OwnsItsElementsAndClearsLastToFirst)
{
    TrackedValue::Reset();
    {
        GTable<TrackedValue> table;
        for (int i = 1; i <= 5; ++i)
            table.Append(TrackedValue(i));
        EXPECT_EQ(TrackedValue::live, 5);
        GTable<TrackedValue> copy(table);
        EXPECT_EQ(TrackedValue::live, 10);
        TrackedValue::destroyed.clear();
        table.RemoveAt(1);
        EXPECT_EQ(TrackedValue::destroyed, std::vector<int>({2}));
        table.Clear();
        EXPECT_EQ(TrackedValue::destroyed, std::vector<int>({2, 5, 4, 3, 1}));
        EXPECT_EQ(table.Capacity(), 8);
        EXPECT_EQ(copy.Count(), 5);
    }
    EXPECT_EQ(TrackedValue::live, 0);
}

// A change made while a walker stands on one element, and the elements the walk visits overall.
struct WalkCase {
    const char* name;
    bool reverse;
    char changeAt;
    std::function<void(GTable<char>&, int index)> change;
    const char* visited;
};

TEST(GTable, LiveIteratorsFollowChangesMadeDuringTheWalk)
{
    const WalkCase cases[] = {
        {"fwd remove current", false, 'B', [](GTable<char>& t, int i) { t.RemoveAt(i); }, "ABCD"},
        {"fwd remove next", false, 'B', [](GTable<char>& t, int i) { t.RemoveAt(i + 1); }, "ABD"},
        {"fwd remove previous", false, 'B', [](GTable<char>& t, int i) { t.RemoveAt(i - 1); }, "ABCD"},
        {"fwd remove current and next", false, 'B',
         [](GTable<char>& t, int i) {
             t.RemoveAt(i);
             t.RemoveAt(i);
         },
         "ABD"},
        {"fwd remove current and previous", false, 'B',
         [](GTable<char>& t, int i) {
             t.RemoveAt(i);
             t.RemoveAt(i - 1);
         },
         "ABCD"},
        {"fwd insert after", false, 'B', [](GTable<char>& t, int i) { t.Insert(i + 1, 'X'); }, "ABXCD"},
        {"fwd insert at current", false, 'B', [](GTable<char>& t, int i) { t.Insert(i, 'X'); }, "ABCD"},
        {"fwd insert at front", false, 'A', [](GTable<char>& t, int) { t.Insert(0, 'X'); }, "ABCD"},
        {"fwd append", false, 'B', [](GTable<char>& t, int) { t.Append('X'); }, "ABCDX"},
        {"fwd append many", false, 'D', [](GTable<char>& t, int) { t.Append("XY", 2); }, "ABCDXY"},
        {"fwd remove by value", false, 'B', [](GTable<char>& t, int) { t.Remove('B'); }, "ABCD"},
        {"fwd clear", false, 'B', [](GTable<char>& t, int) { t.Clear(); }, "AB"},
        {"rev remove current", true, 'C', [](GTable<char>& t, int i) { t.RemoveAt(i); }, "DCBA"},
        {"rev remove next", true, 'C', [](GTable<char>& t, int i) { t.RemoveAt(i - 1); }, "DCA"},
        {"rev remove previous", true, 'C', [](GTable<char>& t, int i) { t.RemoveAt(i + 1); }, "DCBA"},
        {"rev remove current and next", true, 'C',
         [](GTable<char>& t, int i) {
             t.RemoveAt(i);
             t.RemoveAt(i - 1);
         },
         "DCA"},
        {"rev insert before", true, 'C', [](GTable<char>& t, int i) { t.Insert(i, 'X'); }, "DCXBA"},
        {"rev insert after", true, 'C', [](GTable<char>& t, int i) { t.Insert(i + 1, 'X'); }, "DCBA"},
        {"rev insert at front", true, 'C', [](GTable<char>& t, int) { t.Insert(0, 'X'); }, "DCBAX"},
        {"rev append", true, 'C', [](GTable<char>& t, int) { t.Append('X'); }, "DCBA"},
        {"rev clear", true, 'C', [](GTable<char>& t, int) { t.Clear(); }, "DC"},
        {"rev remove all", true, 'B',
         [](GTable<char>& t, int) {
             while (t.Count())
                 t.RemoveAt(0);
         },
         "DCB"},
    };
    for (const WalkCase& c : cases) {
        GTable<char> table = Letters("ABCD");
        std::string visited;
        for (GTableIterator<char> it(table, c.reverse); it.Next();) {
            const char element = it.Current();
            visited += element;
            if (element == c.changeAt)
                c.change(table, it.Index());
        }
        EXPECT_EQ(visited, c.visited) << c.name;
    }
}

TEST(GTable, NestedWalksAndRemovalUnderEveryWalker)
{
    GTable<char> table = Letters("ABCDE");
    std::string outer, inner;
    for (GTableIterator<char> a(table); a.Next();) {
        outer += a.Current();
        GTableIterator<char> b(table, true);
        while (b.Next()) {
            inner += b.Current();
            if (a.Current() == 'B' && b.Current() == 'D')
                table.RemoveAt(b.Index());  // ahead of the outer walker, behind the inner one
        }
    }
    EXPECT_EQ(outer, "ABCE");
    EXPECT_EQ(inner, "EDCBA"
                     "EDCBA"
                     "ECBA"
                     "ECBA");
}

TEST(GTable, RemovePrefersTheElementUnderALiveIterator)
{
    struct Tagged {
        char key;
        int tag;
        bool operator==(const Tagged& o) const { return key == o.key; }
    };
    GTable<Tagged> table;
    table.Append({'A', 1});
    table.Append({'B', 2});
    table.Append({'A', 3});
    GTableIterator<Tagged> it(table);
    while (it.Next() && it.Current().tag != 3) {
    }
    EXPECT_EQ(table.Find({'A', 0}), 2);
    table.Remove({'A', 0});
    ASSERT_EQ(table.Count(), 2);
    EXPECT_EQ(table[0].tag, 1);
    EXPECT_FALSE(it.Next());
}

TEST(GTable, DestroyingTheTableEndsTheWalk)
{
    for (bool reverse : {false, true}) {
        auto table = std::make_unique<GTable<char>>(Letters("ABC"));
        GTableIterator<char> it(*table, reverse);
        ASSERT_TRUE(it.Next());
        table.reset();
        EXPECT_FALSE(it.IsTableAlive());
        EXPECT_FALSE(it.Next());
    }  // the iterator's end must not touch the dead table
}

TEST(GTable, AnIteratorLeftByAnExceptionUnlinksItself)
{
    GTable<char> table = Letters("ABA");
    EXPECT_THROW(
        {
            for (GTableIterator<char> it(table); it.Next();) {
                if (it.Index() == 2)
                    throw std::runtime_error("stop");
            }
        },
        std::runtime_error);
    // No stale walker position is preferred, and destroying the table touches no dead walker.
    table.Remove('A');
    EXPECT_EQ(Text(table), "BA");
}

}  // namespace
