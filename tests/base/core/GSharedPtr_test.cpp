#include "base/core/GSharedPtr.h"

#include <gtest/gtest.h>

namespace {

struct Counted {
    static inline int deleted = 0;
    int value;
    explicit Counted(int v) : value(v) {}
    virtual ~Counted() { ++deleted; }
};

struct Derived : Counted {
    static inline int derivedDeleted = 0;
    Derived() : Counted(7) {}
    ~Derived() override { ++derivedDeleted; }
};

TEST(GSharedPtr, LastCopyDeletesTheObjectOnce)
{
    Counted::deleted = 0;
    {
        GSharedPtr<Counted> first(new Counted(1));
        EXPECT_EQ(first.UseCount(), 1);
        {
            GSharedPtr<Counted> second(first);
            GSharedPtr<Counted> third;
            third = second;
            EXPECT_EQ(first.UseCount(), 3);
            EXPECT_EQ(third->value, 1);
            EXPECT_EQ(third.Get(), first.Get());
        }
        EXPECT_EQ(first.UseCount(), 1);
        EXPECT_EQ(Counted::deleted, 0);
    }
    EXPECT_EQ(Counted::deleted, 1);
}

TEST(GSharedPtr, NullPointersHoldNothing)
{
    Counted::deleted = 0;
    GSharedPtr<Counted> empty;
    GSharedPtr<Counted> fromNull(nullptr);
    EXPECT_FALSE(empty);
    EXPECT_FALSE(fromNull);
    EXPECT_EQ(fromNull.UseCount(), 0);
    empty.Reset();
    GSharedPtr<Counted> copy(empty);
    copy = fromNull;
    EXPECT_EQ(copy.Get(), nullptr);
    EXPECT_EQ(Counted::deleted, 0);
}

TEST(GSharedPtr, ResetReleasesTheOldObjectAndTakesTheNew)
{
    Counted::deleted = 0;
    GSharedPtr<Counted> p(new Counted(1));
    GSharedPtr<Counted> shared(p);
    p.Reset(new Counted(2));  // the old object is still shared
    EXPECT_EQ(Counted::deleted, 0);
    EXPECT_EQ(p.UseCount(), 1);
    EXPECT_EQ(shared.UseCount(), 1);
    shared = p;  // the last holder of object 1 lets go
    EXPECT_EQ(Counted::deleted, 1);
    EXPECT_EQ(p.UseCount(), 2);
    p = new Counted(3);
    shared.Reset();
    EXPECT_EQ(Counted::deleted, 2);
    EXPECT_EQ(p->value, 3);
}

// Assigning what is already held must neither delete it nor split its count.
TEST(GSharedPtr, AssigningWhatItHoldsChangesNothing)
{
    Counted::deleted = 0;
    GSharedPtr<Counted> p(new Counted(1));
    GSharedPtr<Counted> other(p);
    GSharedPtr<Counted>& alias = p;
    p = alias;
    p = other;
    p.Reset(p.Get());
    p = p.Get();
    EXPECT_EQ(Counted::deleted, 0);
    EXPECT_EQ(p.UseCount(), 2);
    EXPECT_EQ(p->value, 1);
    other.Reset();
    p.Reset();
    EXPECT_EQ(Counted::deleted, 1);
}

TEST(GSharedPtr, DeletesThroughTheVirtualDestructor)
{
    Derived::derivedDeleted = 0;
    {
        GSharedPtr<Counted> p(new Derived);
    }
    EXPECT_EQ(Derived::derivedDeleted, 1);
}

}  // namespace
