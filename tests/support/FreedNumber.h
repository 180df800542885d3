#pragma once

// Makes a file under the inode number of an item removed before, as ext4 hands such a number out
// again at once: what a test needs to show that an item is told from another by more than its
// numbers.

#include <sys/types.h>

#include <string>

namespace test_support {

// Makes the file `path` with `bytes` under the inode number `number`, freed before. Files made
// beside it meanwhile under lower free numbers stay there under hidden names (".held-N"), so that
// each next one gets the next free number. False when none got the number.
bool MakeFileUnderNumber(const std::string& path, ino_t number, const std::string& bytes, mode_t mode = 0644);

}  // namespace test_support
