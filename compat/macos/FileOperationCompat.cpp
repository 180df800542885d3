// Implements the path-based move of the File Manager over rename(2), with the copy and removal
// that a move across file systems needs. An existing target is replaced only once the moved item
// is complete, and put back when placing the new item fails.
#include "FileOperationCompat.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "FileMetadataCompat.h"
#include "compat/posix/PosixIO.h"

namespace {

constexpr int kHiddenNameTries = 100;
constexpr size_t kCopyChunk = size_t(1) << 30;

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

// The user attributes (resource fork and Finder information among them) and any others the
// destination accepts. Only a resource fork that cannot be kept fails the copy; other attributes
// are lost only on a file system that has no user attributes at all.
int CopyAttributes(const std::string& source, const std::string& destination)
{
    ssize_t size = llistxattr(source.c_str(), nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP ? 0 : errno;
    std::vector<char> names(size_t(size) + 1);
    size = llistxattr(source.c_str(), names.data(), names.size());
    if (size < 0)
        return errno;
    for (size_t at = 0; at < size_t(size); at += std::strlen(names.data() + at) + 1) {
        const char* name = names.data() + at;
        const bool isUser = std::strncmp(name, "user.", 5) == 0;
        ssize_t length = lgetxattr(source.c_str(), name, nullptr, 0);
        if (length < 0) {
            if (isUser)
                return errno;
            continue;
        }
        std::vector<char> value(size_t(length) + 1);
        length = lgetxattr(source.c_str(), name, value.data(), value.size());
        if (length < 0)
            return errno;
        if (lsetxattr(destination.c_str(), name, value.data(), size_t(length), 0) == 0 || !isUser)
            continue;
        const bool isFork = std::strcmp(name, kFSCompatResourceForkAttribute) == 0;
        if (errno != ENOTSUP || (isFork && length > 0))
            return errno;
    }
    return 0;
}

int CopyData(int in, int out)
{
    for (;;) {
        const ssize_t copied = copy_file_range(in, nullptr, out, nullptr, kCopyChunk, 0);
        if (copied == 0)
            return 0;
        if (copied > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return errno;
        break;
    }
    std::vector<char> buffer(size_t(1) << 20);
    for (;;) {
        const ssize_t got = read(in, buffer.data(), buffer.size());
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(out, buffer.data() + done, size_t(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            done += put;
        }
    }
}

// Owner where the process may give it, then the permissions exactly as the source had them (never
// wider), then the dates; never through a link.
int CopyOwnerModeAndDates(const std::string& destination, const struct stat& source)
{
    if (lchown(destination.c_str(), source.st_uid, source.st_gid) != 0 && errno != EPERM)
        return errno;
    if (!S_ISLNK(source.st_mode) && fchmodat(AT_FDCWD, destination.c_str(), source.st_mode & 07777, 0) != 0)
        return errno;
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (utimensat(AT_FDCWD, destination.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    return 0;
}

int CopyRegularFile(const std::string& source, const std::string& destination, const struct stat& status)
{
    // Opened without following a link and without blocking, then checked to be the file seen.
    const int in = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat opened;
    if (fstat(in, &opened) != 0 || !S_ISREG(opened.st_mode) || !SameItem(opened, status)) {
        close(in);
        return EAGAIN;
    }
    const int out = open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        close(in);
        return error;
    }
    int error = CopyData(in, out);
    close(in);
    if (close(out) != 0 && error == 0)
        error = errno;
    return error;
}

int CopyItem(const std::string& source, const std::string& destination, dev_t device);

int CopyFolder(const std::string& source, const std::string& destination, dev_t device)
{
    if (mkdir(destination.c_str(), 0700) != 0)
        return errno;
    DIR* folder = opendir(source.c_str());
    if (folder == nullptr)
        return errno;
    int error = 0;
    errno = 0;
    while (const dirent* entry = readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        error = CopyItem(Join(source, entry->d_name), Join(destination, entry->d_name), device);
        if (error != 0)
            break;
        errno = 0;
    }
    if (error == 0 && errno != 0)
        error = errno;
    closedir(folder);
    return error;
}

int CopyItem(const std::string& source, const std::string& destination, dev_t device)
{
    struct stat status;
    if (lstat(source.c_str(), &status) != 0)
        return errno;
    // A mount inside the tree is not carried along: the source could not be removed after it.
    if (status.st_dev != device)
        return EXDEV;
    int error = 0;
    if (S_ISREG(status.st_mode)) {
        error = CopyRegularFile(source, destination, status);
    } else if (S_ISDIR(status.st_mode)) {
        error = CopyFolder(source, destination, device);
    } else if (S_ISLNK(status.st_mode)) {
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t length = readlink(source.c_str(), target.data(), PATH_MAX);
        if (length < 0)
            return errno;
        target[size_t(length)] = '\0';
        error = symlink(target.data(), destination.c_str()) == 0 ? 0 : errno;
    } else if (S_ISFIFO(status.st_mode)) {
        error = mkfifo(destination.c_str(), 0600) == 0 ? 0 : errno;
    } else {
        return ENOTSUP;  // sockets and devices are not copied
    }
    if (error == 0 && !S_ISLNK(status.st_mode))
        error = CopyAttributes(source, destination);
    if (error == 0)
        error = CopyOwnerModeAndDates(destination, status);
    return error;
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
    std::string copy;
    int error = EEXIST;
    const std::string folder = FolderOf(target);
    for (int attempt = 0; attempt < kHiddenNameTries && error == EEXIST; ++attempt) {
        copy = HiddenSibling(folder);
        error = CopyItem(source, copy, status.st_dev);
        if (error == EEXIST) {
            struct stat existing;
            if (lstat(copy.c_str(), &existing) == 0)
                continue;  // the hidden name was taken: try another one
            break;
        }
    }
    if (error != 0) {
        if (error != EEXIST)
            RemoveTree(copy);
        return FSCompatErrorFromErrno(error);
    }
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

    if (sourceStatus.st_dev == folderStatus.st_dev)
        return PutInPlace(from, target, overwrite);
    if ((options & kFSFileOperationDoNotMoveAcrossVolumes) != 0)
        return diffVolErr;
    return MoveAcrossFileSystems(from, sourceStatus, target, overwrite);
}
