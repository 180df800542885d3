// Implements the path-based move of the File Manager over rename(2), with the copy and removal
// that a move across file systems needs. An existing target is replaced only once the moved item
// is complete, and put back when placing the new item fails.
#include "FileOperationCompat.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "FileMetadataCompat.h"
#include "compat/posix/PosixIO.h"
#include "compat/posix/TreeCopy.h"

namespace {

constexpr int kHiddenNameTries = 100;

std::string Join(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string BaseNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool SameItem(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A fresh hidden name in the folder; nothing is made under it.
std::string HiddenSibling(const std::string& folder)
{
    uint32_t value = 0;
    if (getrandom(&value, sizeof value, 0) != sizeof value)
        value = uint32_t(getpid()) ^ uint32_t(time(nullptr));
    char name[32];
    std::snprintf(name, sizeof name, ".~mv-%08x", value);
    return Join(folder, name);
}

int RemoveEntry(const char* path, const struct stat*, int kind, struct FTW*)
{
    const int result = kind == FTW_DP || kind == FTW_D ? rmdir(path) : unlink(path);
    return result == 0 ? 0 : errno;
}

// Removes a tree without following links; the first error ends the walk.
int RemoveTree(const std::string& path)
{
    const int result = nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    return result == -1 ? errno : result;
}

// Copies the open item as `name` in the open folder `into`, with everything cp -a keeps; a folder
// on another file system inside the tree is not carried along (the source could not be removed
// after it). EEXIST only when the name is taken.
int CopyItem(const PosixCopy::Source& from, const std::string& source, int into, const std::string& folder,
             const std::string& name)
{
    if (!from.IsFolder()) {
        unsigned notKept = 0;
        return PosixCopy::MakeCopy(from, into, name.c_str(), PosixCopy::CreationIn(into), notKept);
    }
    PosixCopy::TreeClient quiet;
    PosixCopy::TreeOptions options;
    options.oneFileSystem = true;
    PosixCopy::TreeFailure failure;
    int made = -1;
    const bool copied = PosixCopy::CopyFolder(from, source, into, folder, name, quiet, options, made, failure);
    if (made < 0)
        return failure.error;
    PosixIO::CloseDescriptor(made);
    if (copied)
        return 0;
    RemoveTree(Join(folder, name));
    return failure.error == EEXIST || failure.error == 0 ? EIO : failure.error;
}

// Puts `moving` (an item on the target's file system) at `target`. An existing target is renamed
// over when both are not folders, else set aside first and removed only once the new item is in
// place.
OSStatus PutInPlace(const std::string& moving, const std::string& target, bool overwrite)
{
    struct stat movingStatus, targetStatus;
    if (lstat(moving.c_str(), &movingStatus) != 0)
        return FSCompatErrorFromErrno(errno);
    if (lstat(target.c_str(), &targetStatus) != 0) {
        if (errno != ENOENT)
            return FSCompatErrorFromErrno(errno);
        const int error = PosixIO::RenameNoReplace(moving, target);
        return error == EEXIST ? OSStatus(dupFNErr) : OSStatus(FSCompatErrorFromErrno(error));
    }
    if (!overwrite)
        return dupFNErr;
    if (!S_ISDIR(movingStatus.st_mode) && !S_ISDIR(targetStatus.st_mode))
        return rename(moving.c_str(), target.c_str()) == 0 ? 0 : FSCompatErrorFromErrno(errno);

    std::string aside;
    int error = EEXIST;
    const std::string folder = FolderOf(target);
    for (int attempt = 0; attempt < kHiddenNameTries && error == EEXIST; ++attempt) {
        aside = HiddenSibling(folder);
        error = PosixIO::RenameNoReplace(target, aside);
    }
    if (error != 0)
        return FSCompatErrorFromErrno(error);
    error = PosixIO::RenameNoReplace(moving, target);
    if (error != 0) {
        PosixIO::RenameNoReplace(aside, target);
        return error == EEXIST ? OSStatus(dupFNErr) : OSStatus(FSCompatErrorFromErrno(error));
    }
    RemoveTree(aside);
    return 0;
}

// Copies the item to a hidden sibling of the target, puts it in place and removes the source.
OSStatus MoveAcrossFileSystems(const std::string& source, const struct stat& status, const std::string& target,
                               bool overwrite)
{
    struct stat targetStatus;
    if (!overwrite && lstat(target.c_str(), &targetStatus) == 0)
        return dupFNErr;
    PosixCopy::Source from;
    if (const int error = from.OpenPath(source))
        return FSCompatErrorFromErrno(error);
    if (from.Device() != status.st_dev || from.Inode() != status.st_ino)
        return FSCompatErrorFromErrno(EAGAIN);  // not the item looked at
    const std::string folder = FolderOf(target);
    const PosixIO::Descriptor into(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!into.IsOpen())
        return FSCompatErrorFromErrno(errno);
    std::string copy;
    int error = EEXIST;
    for (int attempt = 0; attempt < kHiddenNameTries && error == EEXIST; ++attempt) {
        copy = HiddenSibling(folder);
        error = CopyItem(from, source, into.Get(), folder, BaseNameOf(copy));
    }
    if (error != 0)
        return FSCompatErrorFromErrno(error);
    const OSStatus placed = PutInPlace(copy, target, overwrite);
    if (placed != 0) {
        RemoveTree(copy);
        return placed;
    }
    // The moved item is complete; a source that stays (in part) is the caller's to see.
    RemoveTree(source);
    return 0;
}

bool NameFromPlatformString(CFStringRef name, std::string& posixName)
{
    const CFIndex length = CFStringGetLength(name);
    if (length <= 0)
        return false;
    std::vector<UniChar> units(static_cast<size_t>(length));
    CFIndex used = 0;
    if (CFStringGetBytes(name, CFRangeMake(0, length), kCFStringEncodingUnicode, 0, false,
                         reinterpret_cast<uint8_t*>(units.data()), length * 2, &used) != length)
        return false;
    return FSCompatNameToPosix(units.data(), size_t(length), posixName) == 0 && posixName != "." && posixName != "..";
}

}  // namespace

OSStatus FSPathMoveObjectSync(const char* source, const char* destinationFolder, CFStringRef destinationName,
                              char** targetPath, OptionBits options)
{
    if (source == nullptr || destinationFolder == nullptr || targetPath != nullptr || *source == '\0')
        return paramErr;
    const std::string from = WithoutTrailingSlashes(source);
    const std::string folder = WithoutTrailingSlashes(destinationFolder);
    std::string name = BaseNameOf(from);
    if (destinationName != nullptr && !NameFromPlatformString(destinationName, name))
        return bdNamErr;

    struct stat sourceStatus, folderStatus;
    if (lstat(from.c_str(), &sourceStatus) != 0)
        return FSCompatErrorFromErrno(errno);
    if (stat(folder.c_str(), &folderStatus) != 0)
        return FSCompatErrorFromErrno(errno);
    if (!S_ISDIR(folderStatus.st_mode))
        return errFSNotAFolder;

    const std::string target = Join(folder, name);
    const bool overwrite = (options & kFSFileOperationOverwrite) != 0;
    struct stat targetStatus, sourceFolderStatus;
    if (lstat(target.c_str(), &targetStatus) == 0 && SameItem(targetStatus, sourceStatus) &&
        stat(FolderOf(from).c_str(), &sourceFolderStatus) == 0 && SameItem(sourceFolderStatus, folderStatus) &&
        BaseNameOf(from) == name)
        return 0;  // the item onto itself, perhaps through a link: nothing to do
    // A target that holds the item would take it along when it is replaced.
    bool holds = false;
    if (overwrite && PosixCopy::HoldsItem(target, from, holds) == 0 && holds)
        return paramErr;

    if (sourceStatus.st_dev == folderStatus.st_dev)
        return PutInPlace(from, target, overwrite);
    if ((options & kFSFileOperationDoNotMoveAcrossVolumes) != 0)
        return diffVolErr;
    return MoveAcrossFileSystems(from, sourceStatus, target, overwrite);
}
