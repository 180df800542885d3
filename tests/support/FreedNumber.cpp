// Implements making an item under a freed inode number, and placing folders away from other tests'.

#include "FreedNumber.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cstdio>

#include "TempFolder.h"
#include "compat/posix/PosixIO.h"

namespace test_support {

namespace {

// More than ext4 keeps free below a number in one group of inodes, as a small test leaves it.
constexpr int kMostHeld = 4096;

}  // namespace

Regained MakeUnderNumber(const std::string& path, ino_t number, const std::function<bool(const std::string&)>& make)
{
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    for (int held = 0; held < kMostHeld; ++held) {
        const std::string made = folder + ".held-" + std::to_string(held);
        struct stat status;
        if (!make(made) || lstat(made.c_str(), &status) != 0)
            return Regained::Failed;
        if (status.st_ino == number)
            return std::rename(made.c_str(), path.c_str()) == 0 ? Regained::Yes : Regained::Failed;
    }
    return Regained::No;
}

Regained MakeFileUnderNumber(const std::string& path, ino_t number, const std::string& bytes, mode_t mode)
{
    return MakeUnderNumber(path, number, [&](const std::string& made) {
        WriteFile(made, bytes, mode);
        return Exists(made);
    });
}

Regained MakeFolderUnderNumber(const std::string& path, ino_t number, mode_t mode)
{
    return MakeUnderNumber(path, number, [&](const std::string& made) { return mkdir(made.c_str(), mode) == 0; });
}

bool PlaceFoldersApart(const std::string& folder)
{
    // A folder flagged as the top of a hierarchy spreads the folders made in it over the groups.
    const PosixIO::Descriptor opened(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int flags = 0;
    if (!opened.IsOpen() || ioctl(opened.Get(), FS_IOC_GETFLAGS, &flags) != 0)
        return false;
    flags |= FS_TOPDIR_FL;
    return ioctl(opened.Get(), FS_IOC_SETFLAGS, &flags) == 0;
}

}  // namespace test_support
