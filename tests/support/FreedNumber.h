#pragma once

// Makes an item under the inode number of one removed before, as ext4 hands such a number out again
// at once: what a test needs to show that an item is told from another by more than its numbers.
// Another process making items on the same file system at that moment may get the number first:
// the test then sets its scenario up afresh, kSetUpAttempts times at most, and checks only a run
// whose swap was whole; where none was, it skips with kNeverRegained rather than pass or fail.

#include <sys/types.h>

#include <functional>
#include <string>

namespace test_support {

// What making an item under a freed number came to.
enum class Regained {
    Yes,
    No,      // another process got the number first, or the file system hands none out again
    Failed,  // an item could not be made: a fault of the test's own
};

constexpr int kSetUpAttempts = 5;
constexpr const char kNeverRegained[] = "no attempt got the freed inode number back (another process took it)";

// Makes the item `path` by `make` (given the path to make it at) under the inode number `number`,
// freed before. Items made beside it meanwhile under lower free numbers stay there under hidden
// names (".held-N"), so that each next one gets the next free number.
Regained MakeUnderNumber(const std::string& path, ino_t number, const std::function<bool(const std::string&)>& make);

// The same for a file with `bytes`, and for a folder.
Regained MakeFileUnderNumber(const std::string& path, ino_t number, const std::string& bytes, mode_t mode = 0644);
Regained MakeFolderUnderNumber(const std::string& path, ino_t number, mode_t mode = 0755);

// Has ext4 put each folder made in `folder` into a group of inodes of its own choosing, away from
// the group of /tmp, where the tests running at the same time make their items: a number freed
// below such a folder is then seldom taken by another process. A hint; false where it is not taken.
bool PlaceFoldersApart(const std::string& folder);

}  // namespace test_support
