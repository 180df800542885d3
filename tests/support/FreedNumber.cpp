// Implements making an item under a freed inode number.

#include "FreedNumber.h"

#include <sys/stat.h>

#include <cstdio>

#include "TempFolder.h"

namespace test_support {

namespace {

// More than ext4 keeps free below a number in one group of inodes, as a small test leaves it.
constexpr int kMostHeld = 4096;

}  // namespace

bool MakeUnderNumber(const std::string& path, ino_t number, const std::function<bool(const std::string&)>& make)
{
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    for (int held = 0; held < kMostHeld; ++held) {
        const std::string made = folder + ".held-" + std::to_string(held);
        struct stat status;
        if (!make(made) || lstat(made.c_str(), &status) != 0)
            return false;
        if (status.st_ino == number)
            return std::rename(made.c_str(), path.c_str()) == 0;
    }
    return false;
}

bool MakeFileUnderNumber(const std::string& path, ino_t number, const std::string& bytes, mode_t mode)
{
    return MakeUnderNumber(path, number, [&](const std::string& made) {
        WriteFile(made, bytes, mode);
        return Exists(made);
    });
}

bool MakeFolderUnderNumber(const std::string& path, ino_t number, mode_t mode)
{
    return MakeUnderNumber(path, number, [&](const std::string& made) { return mkdir(made.c_str(), mode) == 0; });
}

}  // namespace test_support
