#include "base/files/GFileSystemIterator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compat/macos/FileMetadataCompat.h"
#include "FilesTestSupport.h"
#include "base/messages/GException.h"
#include "base/files/GFileSystem.h"

namespace {

using files_test::TempFolder;
using files_test::Utf8;
using files_test::Utf8Of;
namespace fs = std::filesystem;

class GFileSystemIteratorTest : public files_test::FilesTest {
protected:
    // a.txt, .hidden, sub/inner.txt, sub/.secret/deep.txt, link -> sub
    void SetUp() override
    {
        Write("a.txt");
        Write(".hidden");
        Write("sub/inner.txt");
        Write("sub/.secret/deep.txt");
        fs::create_directory_symlink("sub", tree_ / "link");
    }

    void Write(const std::string& relative)
    {
        const fs::path path = tree_ / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << relative;
    }

    GPathName Tree() const { return GPathName(Utf8(tree_.Path())); }

    // The items yielded, relative to the tree, sorted (the listing order is the file system's).
    std::vector<std::string> Walk(const GPathName& folder, int32_t yieldMask, int32_t descendMask)
    {
        std::vector<std::string> items;
        for (GFileSystemIterator it(folder, yieldMask, descendMask); it != GFileSystemIterator::End; ++it) {
            const std::string path = Utf8Of(it->GetPath());
            items.push_back(path.compare(0, tree_.Path().size() + 1, tree_.Path() + "/") == 0
                                ? path.substr(tree_.Path().size() + 1)
                                : path);
            if (items.size() > 100)
                break;  // a loop would never end
        }
        std::sort(items.begin(), items.end());
        return items;
    }

    TempFolder tree_;
};

using Items = std::vector<std::string>;

TEST_F(GFileSystemIteratorTest, YieldsAndEntersByTheMasks)
{
    const struct {
        int32_t yieldMask;
        int32_t descendMask;
        Items expected;
    } cases[] = {
        {-1, 0, {".hidden", "a.txt", "link", "sub"}},
        {1, 0, {"a.txt"}},
        {2 + 8, 2 + 8, {"sub", "sub/.secret"}},
        {1, 2, {"a.txt", "sub/inner.txt"}},
        {1 + 8, 2 + 8, {".hidden", "a.txt", "sub/.secret/deep.txt", "sub/inner.txt"}},
        {4, 4, {"link"}},
        // The link's target is yielded too, but entered only once.
        {4 + 2, 4 + 2, {"link", "sub", "sub"}},
        {1, 4 + 2, {"a.txt", "sub/inner.txt"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Walk(Tree(), c.yieldMask, c.descendMask), c.expected) << c.yieldMask << "/" << c.descendMask;
}

TEST_F(GFileSystemIteratorTest, ReportsTheKindOfEachItem)
{
    std::vector<std::pair<std::string, int32_t>> kinds;
    for (GFileSystemIterator it(Tree(), -1, 0); it != GFileSystemIterator::End; ++it)
        kinds.emplace_back(Utf8Of(it->GetName()), it.GetItemKind());
    std::sort(kinds.begin(), kinds.end());
    const std::vector<std::pair<std::string, int32_t>> expected{
        {".hidden", GFileSystem::kKindFile | GFileSystem::kKindInvisible},
        {"a.txt", GFileSystem::kKindFile},
        {"link", GFileSystem::kKindAlias},
        {"sub", GFileSystem::kKindFolder}};
    EXPECT_EQ(kinds, expected);
}

TEST_F(GFileSystemIteratorTest, TakesTheFindersInvisibleFlag)
{
    FSCompatMetadata metadata;
    const uint16_t invisible = 0x4000;  // host byte order, as the catalogue form keeps it
    std::memcpy(metadata.finderInfo + 8, &invisible, sizeof invisible);
    ASSERT_EQ(FSCompatWriteMetadata(tree_ / "a.txt", false, metadata), 0);
    EXPECT_EQ(Walk(Tree(), 1, 0), Items{});
    EXPECT_EQ(Walk(Tree(), 1 + 8, 0), (Items{".hidden", "a.txt"}));
}

TEST_F(GFileSystemIteratorTest, NeverLoopsOrLeavesTheTreeThroughLinks)
{
    TempFolder outside;
    std::ofstream(outside / "foreign.txt") << "x";
    fs::create_directory_symlink(outside.Path(), tree_ / "sub/out");
    fs::create_directory_symlink("..", tree_ / "sub/up");
    fs::create_directory_symlink(tree_.Path(), tree_ / "self");

    const Items files = Walk(Tree(), 1, 2 + 4);
    EXPECT_EQ(files, (Items{"a.txt", "sub/inner.txt"}));
    // Every folder is entered once, whichever road reaches it first; the targets of "link", "up"
    // and "self" are yielded as well, the one outside the tree is not.
    const Items folders = Walk(Tree(), 2, 2 + 4);
    EXPECT_EQ(folders.size(), 4u);
    EXPECT_EQ(std::count(folders.begin(), folders.end(), "sub"), 2);

    // Following a link whose target is gone fails, as following any alias that cannot be resolved.
    fs::create_symlink("nowhere", tree_ / "sub/dangling");
    try {
        Walk(Tree(), 1, 2 + 4);
        ADD_FAILURE() << "no exception";
    } catch (const GException& e) {
        EXPECT_EQ(e.GetCode(), kErrNotFound);
    }
}

TEST_F(GFileSystemIteratorTest, EndsAtOnceWhereThereIsNothingToList)
{
    TempFolder empty;
    EXPECT_TRUE(GFileSystemIterator(GPathName(Utf8(empty.Path())), -1, 0) == GFileSystemIterator::End);
    EXPECT_TRUE(GFileSystemIterator(GPathName(Utf8(tree_ / "a.txt")), -1, 0) == GFileSystemIterator::End);
    EXPECT_TRUE(GFileSystemIterator(GPathName(Utf8(tree_ / "missing")), -1, 0) == GFileSystemIterator::End);
    EXPECT_TRUE(GFileSystemIterator() == GFileSystemIterator::End);
    EXPECT_TRUE(GFileSystemIterator(Tree(), -1, 0) != GFileSystemIterator::End);

    for (const char* text : {"", "relative/path"}) {
        try {
            GFileSystemIterator it(GPathName(Utf8(text)), -1, 0);
            ADD_FAILURE() << "no exception for '" << text << "'";
        } catch (const GException& e) {
            EXPECT_EQ(e.GetCode(), kErrInvalidPath) << text;
        }
    }
    EXPECT_NO_THROW(GFileSystem::CheckPath(GPathName("/")));
}

TEST_F(GFileSystemIteratorTest, ListsAFolderReachedThroughALink)
{
    EXPECT_EQ(Walk(GPathName(Utf8(tree_ / "link")), -1, 0), (Items{"sub/.secret", "sub/inner.txt"}));
}

TEST_F(GFileSystemIteratorTest, AListingThatFailsIsReported)
{
    // A name the platform cannot show ends the listing; the walks of the file-system utilities then
    // fail instead of seeing an empty folder.
    std::ofstream(tree_ / "sub/bad\xff") << "x";
    GFileSystemIterator it(GPathName(Utf8(tree_ / "sub")), -1, 0);
    EXPECT_TRUE(it == GFileSystemIterator::End);
    EXPECT_NE(it.GetListingError(), 0);
    EXPECT_EQ(GFileSystemIterator(Tree(), -1, 0).GetListingError(), 0);
}

}  // namespace
