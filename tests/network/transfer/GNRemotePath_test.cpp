// Tests of the remote-path functions and of a listing entry's full path.
#include <gtest/gtest.h>

#include "network/transfer/GNFtpConnectionImp.h"
#include "tests/network/support/NetworkTestSupport.h"

using namespace network_test;

namespace {

struct PathCase {
    const char* first;
    const char* second;
    const char* expected;
};

}  // namespace

TEST(GNRemotePath, ParentAndName)
{
    const PathCase kParents[] = {
        {"/a/b/c", "", "/a/b"}, {"/a/b/c", "keep", "/a/b/"},
        {"a/b/", "", "a"},      {"/a", "", "/"},
        {"/a", "keep", "/"},    {"/", "", ""},
        {"b", "", ""},          {"", "", ""},
    };
    for (const PathCase& c : kParents)
        EXPECT_EQ(BytesOf(GNRemotePath::GetParent(Bytes(c.first), *c.second != 0)), c.expected) << c.first;
    const PathCase kNames[] = {{"/a/b", "", "b"}, {"b", "", "b"}, {"a/b/", "", ""}, {"/", "", ""}, {"", "", ""}};
    for (const PathCase& c : kNames)
        EXPECT_EQ(BytesOf(GNRemotePath::GetName(Bytes(c.first))), c.expected) << c.first;
}

TEST(GNRemotePath, JoinResolveAndNormalize)
{
    const PathCase kJoins[] = {
        {"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/a", "/x", "/x"}, {"", "b", "b"}, {"/a", "", "/a"},
    };
    for (const PathCase& c : kJoins)
        EXPECT_EQ(BytesOf(GNRemotePath::Join(Bytes(c.first), Bytes(c.second))), c.expected) << c.first;
    const PathCase kNormalized[] = {
        {"a/./b/../c", "", "/a/c"}, {"../x", "", "/x"}, {"//a//", "", "/a"}, {"", "", "/"}, {"/a/b/../../..", "", "/"},
    };
    for (const PathCase& c : kNormalized) {
        GBuffer path = Bytes(c.first);
        GNRemotePath::Normalize(path);
        EXPECT_EQ(BytesOf(path), c.expected) << c.first;
    }
    EXPECT_EQ(BytesOf(GNRemotePath::Resolve(Bytes("sub/../x"), Bytes("/home/u"))), "/home/u/x");
    EXPECT_EQ(BytesOf(GNRemotePath::Resolve(Bytes("/abs/y"), Bytes("/home/u"))), "/abs/y");
}

// Prefixes count only as whole components: /a/b is no folder of /a/bc/d.
TEST(GNRemotePath, MakeRelativeComparesWholeComponents)
{
    const PathCase kCases[] = {
        {"/a/b/c", "/a", "b/c"},        {"/a/x", "/a/b", "../x"}, {"/a/b/../x", "/a", "x"},
        {"/a/bc/d", "/a/b", "../bc/d"}, {"rel/x", "/a", "rel/x"}, {"/a", "/a", ""},
        {"/a/b", "/a/", "b"},           {"/x/y", "/", "x/y"},     {"/x", "/a/b/c", "../../../x"},
    };
    for (const PathCase& c : kCases)
        EXPECT_EQ(BytesOf(GNRemotePath::MakeRelative(Bytes(c.first), Bytes(c.second))), c.expected)
            << c.first << " from " << c.second;
}

TEST(GNRemotePath, ItemPathAndItemTable)
{
    const PathCase kItems[] = {{"/a", "f", "/a/f"}, {"/", "f", "/f"}, {"", "f", "f"}};
    for (const PathCase& c : kItems) {
        GNFtpItem item;
        item.folder = Bytes(c.first);
        item.name = Bytes(c.second);
        EXPECT_EQ(BytesOf(item.GetPath()), c.expected);
    }
    GNFtpItemTable table;
    GNFtpItemCallback& target = table;
    const char* names[] = {"one", "two", "three"};
    for (const char* name : names) {
        GNFtpItem item;
        item.name = GBuffer(name);
        item.modified = QDateTime(QDate(2020, 1, 2), QTime(3, 4));
        target.AddItem(item);
        if (table.Count() == 1) {
            EXPECT_EQ(table.Capacity(), 2);
        }
    }
    ASSERT_EQ(table.Count(), 3);
    EXPECT_EQ(table.Capacity(), 4);
    EXPECT_EQ(BytesOf(table[2].name), "three");
    EXPECT_EQ(table[0].modified, QDateTime(QDate(2020, 1, 2), QTime(3, 4)));
}
