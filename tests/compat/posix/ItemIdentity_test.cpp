// Tests item identities: a file made under the inode number of one just removed, within the same
// clock tick, is another item, and an item is the same through its descriptor, its name and a
// second name.

#include "compat/posix/ItemIdentity.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"

namespace {

using PosixCopy::IdentityAt;
using PosixCopy::IdentityOf;
using PosixCopy::ItemIdentity;
using PosixCopy::SameItem;
using test_support::TempFolder;
using test_support::WriteFile;

ItemIdentity IdentityAtPath(const std::string& path)
{
    ItemIdentity identity;
    EXPECT_EQ(IdentityAt(AT_FDCWD, path.c_str(), identity), 0) << path;
    return identity;
}

TEST(ItemIdentityTest, AnItemMadeUnderAFreedInodeNumberIsAnotherItem)
{
    TempFolder folder;
    const std::string path = folder / "first";
    // ext4 hands a freed inode number to the next item made; try until it does.
    bool reused = false;
    for (int attempt = 0; attempt < 20 && !reused; ++attempt) {
        WriteFile(path, "old", 0600);
        const ItemIdentity old = IdentityAtPath(path);
        ASSERT_TRUE(old.Known());
        ASSERT_EQ(unlink(path.c_str()), 0);
        WriteFile(path, "new", 0600);
        const ItemIdentity made = IdentityAtPath(path);
        if (made.inode == old.inode) {
            reused = true;
            EXPECT_FALSE(SameItem(old, made));
        }
        ASSERT_EQ(unlink(path.c_str()), 0);
    }
    if (!reused)
        GTEST_SKIP() << "the file system handed out no freed inode number";
}

TEST(ItemIdentityTest, AnItemIsItselfThroughItsDescriptorItsNameAndASecondName)
{
    TempFolder folder;
    const std::string path = folder / "file";
    WriteFile(path, "x", 0600);
    ASSERT_EQ(link(path.c_str(), (folder / "second").c_str()), 0);
    const int item = open(path.c_str(), O_PATH | O_CLOEXEC);
    ASSERT_GE(item, 0);
    ItemIdentity opened;
    ASSERT_EQ(IdentityOf(item, opened), 0);
    close(item);
    EXPECT_TRUE(SameItem(opened, IdentityAtPath(path)));
    EXPECT_TRUE(SameItem(opened, IdentityAtPath(folder / "second")));
    EXPECT_FALSE(SameItem(opened, IdentityAtPath(folder.Path())));
}

TEST(ItemIdentityTest, AnUnknownIdentityIsNeverTheSameItem)
{
    ItemIdentity unknown;
    unknown.device = 1;
    unknown.inode = 2;
    EXPECT_FALSE(SameItem(unknown, unknown));
    ItemIdentity byHandle = unknown;
    byHandle.handle = std::string("\x01\x00\x00\x00\x07", 5);
    EXPECT_TRUE(SameItem(byHandle, byHandle));
    std::string back;
    ASSERT_TRUE(PosixCopy::HandleFromText(PosixCopy::HandleText(byHandle.handle), back));
    EXPECT_EQ(back, byHandle.handle);
    EXPECT_FALSE(PosixCopy::HandleFromText("0g", back));
    EXPECT_FALSE(PosixCopy::HandleFromText("abc", back));
}

}  // namespace
