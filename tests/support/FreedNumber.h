#pragma once

// Makes an item under the inode number of one removed before, as ext4 hands such a number out again
// at once: what a test needs to show that an item is told from another by more than its numbers.

#include <sys/types.h>

#include <functional>
#include <string>

namespace test_support {

// Makes the item `path` by `make` (given the path to make it at) under the inode number `number`,
// freed before. Items made beside it meanwhile under lower free numbers stay there under hidden
// names (".held-N"), so that each next one gets the next free number. False when none got the
// number or one could not be made.
bool MakeUnderNumber(const std::string& path, ino_t number, const std::function<bool(const std::string&)>& make);

// The same for a file with `bytes`, and for a folder.
bool MakeFileUnderNumber(const std::string& path, ino_t number, const std::string& bytes, mode_t mode = 0644);
bool MakeFolderUnderNumber(const std::string& path, ino_t number, mode_t mode = 0755);

}  // namespace test_support
