// Implements the descriptor walks of folder copies and deletions: listings read whole from an open
// folder, items opened relative to it without following links, files copied under a temporary name
// with mode and times set on the open copy, and the path-based calls for everything else.

#include "PMacFolderTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "compat/macos/FileErrorsCompat.h"
#include "compat/macos/FileItemsCompat.h"
#include "compat/macos/FileMetadataCompat.h"
#include "compat/macos/FileRefCompat.h"
#include "base/messages/GException.h"
#include "base/messages/GExceptionContext.h"
#include "GFileSystem.h"
#include "GPathName.h"
#include "GPathText.h"
#include "base/core/GTrace.h"
#include "PMacFileSystem.h"
#include "PMacFileSystemSupport.h"
#include "PMacFolderWalk.h"
#include "base/streams/PUNIXFileItems.h"
#include "base/messages/PUNIXSystemException.h"
#include "compat/posix/PosixIO.h"

namespace {

constexpr int kTemporaryNameTries = 100;
constexpr size_t kTemporaryTagLength = 8;
constexpr size_t kKernelCopyChunk = size_t(1) << 30;
constexpr size_t kCopyBufferSize = 131072;
constexpr size_t kAttributeListSize = 1024;
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kFileOpenFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
constexpr int kNewFileFlags = O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
// Owner-only until complete: whoever opened a copy in progress would keep reading it for good.
constexpr mode_t kNewFileMode = 0600;
constexpr mode_t kNewFolderMode = 0700;
constexpr unsigned kStatusMask = STATX_BASIC_STATS | STATX_BTIME;

using PosixIO::JoinPath;

using PosixIO::Descriptor;

struct ListedItem {
    std::string name;
    unsigned char type;  // DT_…
};

// An open folder whose items are read whole before any is handled, so that the changes the walk
// makes do not disturb its listing.
class ListedFolder {
public:
    explicit ListedFolder(int fd) : fd_(fd) {}
    ListedFolder(const ListedFolder&) = delete;
    ListedFolder& operator=(const ListedFolder&) = delete;
    ~ListedFolder()
    {
        if (listing_ != nullptr)
            closedir(listing_);
        else if (fd_ >= 0)
            close(fd_);
    }

    int Fd() const { return fd_; }

    // A name the File Manager cannot show fails the listing, as it fails the catalogue listing.
    OSErr List(std::vector<ListedItem>& items)
    {
        items.clear();
        listing_ = fdopendir(fd_);
        if (listing_ == nullptr)
            return FSCompatErrorFromErrno(errno);
        for (;;) {
            errno = 0;
            const struct dirent* entry = readdir(listing_);
            if (entry == nullptr)
                return errno == 0 ? OSErr(0) : FSCompatErrorFromErrno(errno);
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            HFSUniStr255 shown;
            if (OSErr error = FSCompatNameFromPosix(name, shown))
                return error;
            items.push_back(ListedItem{name, entry->d_type});
        }
    }

private:
    int fd_;
    DIR* listing_ = nullptr;
};

unsigned char TypeOfMode(mode_t mode)
{
    if (S_ISDIR(mode))
        return DT_DIR;
    if (S_ISREG(mode))
        return DT_REG;
    return S_ISLNK(mode) ? DT_LNK : DT_UNKNOWN;
}

// The kind of a listed item, looked up when the listing did not say; DT_UNKNOWN when it is gone.
unsigned char KindOf(int folder, const ListedItem& item, bool& gone)
{
    gone = false;
    if (item.type != DT_UNKNOWN)
        return item.type;
    struct stat status;
    if (fstatat(folder, item.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        gone = errno == ENOENT;
        return DT_UNKNOWN;
    }
    return TypeOfMode(status.st_mode);
}

GPathName PathOfBytes(const std::string& bytes)
{
    GPathName path;
    GString text;
    if (GPathTextFromUTF8(bytes.data(), bytes.size(), text))
        path.SetPath(text);
    return path;
}

[[noreturn]] void Throw(OSErr code)
{
    PMacThrowIfError(code);
    throw GException(kErrGeneral);
}

// A failure on one item, named as the path-based calls name it.
[[noreturn]] void ThrowAt(OSErr code, const std::string& path)
{
    const GPathName shown = PathOfBytes(path);
    GExceptionContextScope context(shown);
    Throw(code);
}

[[noreturn]] void ThrowCopying(OSErr code, const std::string& source, const std::string& destination)
{
    const GPathName from = PathOfBytes(source);
    const GPathName to = PathOfBytes(destination);
    GExceptionContextScope context(kMsgCopying, from, to);
    Throw(code);
}

OSErr LastError()
{
    return FSCompatErrorFromErrno(errno);
}

// Whether the item has user attributes (its metadata record, resource fork or named forks), from
// one listing of its attribute names. Unknown when the list cannot be read.
enum class Attributes { None, Some, Unknown };

Attributes UserAttributesOf(int fd)
{
    char names[kAttributeListSize];
    const ssize_t length = flistxattr(fd, names, sizeof names);
    if (length < 0)
        return errno == ENOTSUP || errno == EOPNOTSUPP ? Attributes::None : Attributes::Unknown;
    for (ssize_t at = 0; at < length; at += ssize_t(std::strlen(names + at)) + 1) {
        if (std::strncmp(names + at, "user.", 5) == 0)
            return Attributes::Some;
    }
    return Attributes::None;
}

// The item's access and modification times to the nanosecond, on the open item, as the kernel
// holds them (also before 1904, which the catalogue cannot show).
OSErr SetTimes(int fd, const struct statx& status)
{
    const struct timespec times[2] = {{time_t(status.stx_atime.tv_sec), long(status.stx_atime.tv_nsec)},
                                      {time_t(status.stx_mtime.tv_sec), long(status.stx_mtime.tv_nsec)}};
    return futimens(fd, times) == 0 ? OSErr(0) : LastError();
}

// The permission bits, on the open item (so that no link is followed).
OSErr SetMode(int fd, const struct statx& status)
{
    if (fchmod(fd, status.stx_mode & 07777) == 0 || errno == EOPNOTSUPP || errno == ENOTSUP)
        return 0;
    return LastError();
}

bool KernelCannotCopy(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF ||
           error == ETXTBSY || error == EOVERFLOW;
}

// Every byte of the source to its end: the kernel moves what it can, reading and writing go on
// from where it stopped.
OSErr CopyData(int from, int to)
{
    loff_t in = 0;
    loff_t out = 0;
    for (;;) {
        const ssize_t moved = copy_file_range(from, &in, to, &out, kKernelCopyChunk, 0);
        if (moved == 0)
            return 0;
        if (moved > 0 || errno == EINTR)
            continue;
        if (!KernelCannotCopy(errno))
            return LastError();
        break;
    }
    std::vector<char> buffer(kCopyBufferSize);
    for (;;) {
        size_t read = 0;
        if (int error = PosixIO::ReadFullyAt(from, buffer.data(), buffer.size(), off_t(in), read))
            return FSCompatErrorFromErrno(error);
        if (read == 0)
            return 0;
        size_t written = 0;
        if (int error = PosixIO::WriteAllAt(to, buffer.data(), read, off_t(out), written))
            return FSCompatErrorFromErrno(error);
        in += loff_t(read);
        out += loff_t(read);
    }
}

// Gives the finished temporary item the name: over the item there only when it replaces one, else
// never over anything (dupFNErr when the name is taken).
OSErr PutInPlace(int folder, const std::string& temporary, const std::string& name, bool replace)
{
    if (replace)
        return renameat(folder, temporary.c_str(), folder, name.c_str()) == 0 ? OSErr(0) : LastError();
    const int error = PosixIO::RenameNoReplaceAt(folder, temporary.c_str(), folder, name.c_str());
    return error == 0 ? OSErr(0) : FSCompatErrorFromErrno(error);
}

// Best effort: the copy's own result is the one reported; a temporary left behind is traced.
void RemoveQuietly(int folder, const std::string& temporary)
{
    if (unlinkat(folder, temporary.c_str(), 0) != 0 && errno != ENOENT)
        GTraceIgnoredFailure("removing a copy's temporary item", errno);
}

// A new empty file under a fresh temporary name, never one that is there already.
int MakeTemporaryFile(int folder, const std::string& folderPath, std::string& temporary)
{
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        temporary = PosixIO::RandomHiddenName(".copy-", kTemporaryTagLength);
        const int fd = openat(folder, temporary.c_str(), kNewFileFlags, kNewFileMode);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            ThrowAt(LastError(), folderPath);
    }
    throw GSimpleException(kErrDuplicateName);
}

// The data, then the mode, then the times (which neither of the others may change) of the open
// regular file `from` on the open new file `copy`.
OSErr CopyContentsAndAttributes(int from, const struct statx& status, int copy)
{
    OSErr result = CopyData(from, copy);
    if (result == 0)
        result = SetMode(copy, status);
    if (result == 0)
        result = SetTimes(copy, status);
    return result;
}

// Copies the open regular file, which has no user attributes and so no metadata record for its
// copy to carry, to `name` in the open folder: data, mode and times go to a temporary file that
// then takes the name (over a file there only when `replace`). 0, or the error (dupFNErr: the name
// was taken), with nothing left.
OSErr CopyOpenFile(int from, const struct statx& status, int into, const std::string& intoPath, const std::string& name,
                   bool replace)
{
    std::string temporary;
    Descriptor copy(MakeTemporaryFile(into, intoPath, temporary));
    OSErr result = CopyContentsAndAttributes(from, status, copy.Get());
    if (result == 0)
        result = FSCompatErrorFromErrno(copy.Close());
    if (result == 0)
        result = PutInPlace(into, temporary, name, replace);
    if (result != 0) {
        copy.Reset(-1);
        RemoveQuietly(into, temporary);
    }
    return result;
}

// Opens a regular file without user attributes for the descriptor copy; -1 when the file is
// anything else (the path-based calls then copy it).
int OpenPlainFile(int folder, const char* name, struct statx& status)
{
    Descriptor from(openat(folder, name, kFileOpenFlags));
    if (!from.IsOpen() || statx(from.Get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, kStatusMask, &status) != 0 ||
        !S_ISREG(status.stx_mode) || UserAttributesOf(from.Get()) != Attributes::None)
        return -1;
    return from.Release();
}

// A destination folder of the walk; only the top one may be made when the first item needs it.
struct Destination {
    Descriptor fd;
    std::string path;
    bool fresh = false;  // made by this walk, so no name in it is taken
    const GPathName* toMake = nullptr;
};

// The mode a new folder gets, without any access for group or others that the source denies them:
// what a folder made owner-only by the walk gets once complete, when the walk copies no modes.
OSErr GiveNewFolderMode(int fd, mode_t newFolderMode, mode_t sourceMode)
{
    return fchmod(fd, newFolderMode & (sourceMode | 0700)) == 0 ? OSErr(0) : LastError();
}

// What is at an item's name in the destination.
enum class Place {
    Free,     // nothing
    Taken,    // a file or a link to one, which the copy replaces
    Kept,     // an item the copy leaves as it is
    Unknown,  // a look that failed: the path-based calls decide
};

class TreeCopy {
public:
    TreeCopy(PMacFolderWalk& walk, bool replace, bool attributes, PMacFolderTree::PathCopy pathCopy)
        : walk_(walk), replace_(replace), attributes_(attributes), pathCopy_(pathCopy)
    {
    }

    // Called once the walk is done: a top folder the walk made gets its mode only now.
    void FinishTop(Destination& top, mode_t sourceMode)
    {
        if (top.fresh && top.fd.IsOpen())
            if (OSErr error = GiveNewFolderMode(top.fd.Get(), FSCompatNewItemMode(true), sourceMode))
                ThrowAt(error, top.path);
    }

    void CopyFolder(ListedFolder& source, const std::string& sourcePath, Destination& destination)
    {
        std::vector<ListedItem> items;
        if (OSErr error = source.List(items))
            ThrowAt(error, sourcePath);
        for (const ListedItem& item : items) {
            bool gone = false;
            const unsigned char kind = KindOf(source.Fd(), item, gone);
            if (gone)
                continue;  // removed since it was listed
            if (kind == DT_DIR)
                CopySubfolder(source, sourcePath, destination, item.name);
            else if (kind == DT_REG)
                CopyRegularFile(source, sourcePath, destination, item.name);
            else if (kind == DT_LNK)
                CopyLink(source, sourcePath, destination, item.name);
            else
                CopyFileByPath(JoinPath(sourcePath, item.name), destination, item.name, false);
        }
    }

private:
    int DestinationFd(Destination& destination)
    {
        if (destination.fd.IsOpen())
            return destination.fd.Get();
        destination.fresh = PMacFileSystem::CreateCopyFolder(*destination.toMake);
        destination.fd.Reset(open(destination.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat status;
        if (!destination.fd.IsOpen() || fstat(destination.fd.Get(), &status) != 0)
            ThrowAt(LastError(), destination.path);
        walk_.Enter(status.st_dev, status.st_ino);
        return destination.fd.Get();
    }

    Place Look(int folder, const std::string& name) const
    {
        struct stat status;
        if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? Place::Free : Place::Unknown;
        if (S_ISDIR(status.st_mode))
            return Place::Kept;
        if (S_ISLNK(status.st_mode) && fstatat(folder, name.c_str(), &status, 0) != 0)
            return errno == ENOENT ? (replace_ ? Place::Taken : Place::Kept) : Place::Unknown;  // dangling: a file
        if (S_ISDIR(status.st_mode))
            return Place::Kept;  // a link to a folder is no file to replace
        return replace_ ? Place::Taken : Place::Kept;
    }

    // The dates and permissions of the attribute walks, through the path-based calls.
    void CopyAttributesByPath(const std::string& source, const std::string& target) const
    {
        if (!attributes_)
            return;
        const GPathName from = PathOfBytes(source);
        const GPathName to = PathOfBytes(target);
        GFileSystem::CopyDates(from, to);
        GFileSystem::CopyPermissions(from, to);
    }

    // A file or link the descriptor walk leaves to the path-based copy (it reports its own errors).
    void CopyFileByPath(const std::string& source, Destination& destination, const std::string& name, bool isLink)
    {
        DestinationFd(destination);
        const GPathName from = PathOfBytes(source);
        const GPathName folder = PathOfBytes(destination.path);
        const std::string target = JoinPath(destination.path, name);
        try {
            if (isLink) {
                PMacFileSystem::CopyFile(from, PathOfBytes(target), replace_, false);
            } else {
                GPathName copied;
                PMacFileSystem::CopyFileToFolder(from, folder, copied, replace_, true);
            }
        } catch (const GException& exception) {
            if (exception.GetCode() != kErrDuplicateName)
                throw;
        }
        if (!isLink)
            CopyAttributesByPath(source, target);
    }

    // A folder the descriptor walk leaves to the path-based copy, after entering its source.
    void CopyFolderByPath(const std::string& source, Destination& destination, const std::string& name)
    {
        DestinationFd(destination);
        const GPathName from = PathOfBytes(source);
        const std::string targetPath = JoinPath(destination.path, name);
        const GPathName target = PathOfBytes(targetPath);
        const bool made = PMacFileSystem::CreateCopyFolder(target);
        walk_.Enter(target);
        PMacFileSystem::CopyFinderFlags(from, target, PMacFileSystem::kCopiedFinderFlags);
        pathCopy_(walk_, from, target, replace_, attributes_);
        if (attributes_)
            CopyAttributesByPath(source, targetPath);
        else if (made)
            PMacFileSystem::GiveCopiedFolderMode(from, target);
    }

    void CopySubfolder(ListedFolder& parent, const std::string& parentPath, Destination& destination,
                       const std::string& name)
    {
        const std::string sourcePath = JoinPath(parentPath, name);
        Descriptor opened(openat(parent.Fd(), name.c_str(), kFolderOpenFlags));
        struct statx status;
        if (!opened.IsOpen() ||
            statx(opened.Get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, kStatusMask, &status) != 0) {
            if (errno == ENOENT)
                return;
            if (walk_.Enter(PathOfBytes(sourcePath)))
                CopyFolderByPath(sourcePath, destination, name);
            return;
        }
        if (!walk_.Enter(makedev(status.stx_dev_major, status.stx_dev_minor), status.stx_ino))
            return;  // entered before: a loop, or the copy's own destination
        const int into = DestinationFd(destination);
        Destination target;
        target.path = JoinPath(destination.path, name);
        target.fresh = mkdirat(into, name.c_str(), kNewFolderMode) == 0;
        if (!target.fresh && errno != EEXIST)
            ThrowAt(LastError(), target.path);
        target.fd.Reset(openat(into, name.c_str(), kFolderOpenFlags));
        struct stat made;
        if (!target.fd.IsOpen() || fstat(target.fd.Get(), &made) != 0) {
            if (target.fresh)
                ThrowAt(LastError(), target.path);
            CopyFolderByPath(sourcePath, destination, name);  // a link or a file has the name
            return;
        }
        walk_.Enter(made.st_dev, made.st_ino);
        const Attributes attributes = UserAttributesOf(opened.Get());
        if (attributes != Attributes::None || !target.fresh)
            PMacFileSystem::CopyFinderFlags(PathOfBytes(sourcePath), PathOfBytes(target.path),
                                            PMacFileSystem::kCopiedFinderFlags);
        ListedFolder source(opened.Release());
        CopyFolder(source, sourcePath, target);
        if (!attributes_) {
            if (target.fresh) {
                if (newFolderMode_ == kUnknownMode)
                    newFolderMode_ = FSCompatNewItemMode(true);
                if (OSErr error = GiveNewFolderMode(target.fd.Get(), newFolderMode_, status.stx_mode))
                    ThrowAt(error, target.path);
            }
            return;
        }
        if (attributes != Attributes::None || !target.fresh) {
            CopyAttributesByPath(sourcePath, target.path);
            return;
        }
        SetFolderAttributes(sourcePath, target, status);
    }

    // What the date and permission walks give a folder this walk made from one without a record:
    // its times and mode, and no record, since the source has none to carry.
    void SetFolderAttributes(const std::string& sourcePath, const Destination& target, const struct statx& status)
    {
        if (OSErr result = SetTimes(target.fd.Get(), status))
            ThrowAt(result, target.path);
        if (OSErr error = SetMode(target.fd.Get(), status)) {
            const GPathName from = PathOfBytes(sourcePath);
            const GPathName to = PathOfBytes(target.path);
            GExceptionContextScope context(kMsgCopyingPermissions, from, to);
            Throw(error);
        }
    }

    void CopyRegularFile(ListedFolder& parent, const std::string& parentPath, Destination& destination,
                         const std::string& name)
    {
        const std::string sourcePath = JoinPath(parentPath, name);
        const int into = DestinationFd(destination);
        const std::string target = JoinPath(destination.path, name);
        const Place place = destination.fresh ? Place::Free : Look(into, name);
        if (place == Place::Kept) {
            CopyAttributesByPath(sourcePath, target);
            return;
        }
        struct statx status;
        Descriptor from(place == Place::Unknown ? -1 : OpenPlainFile(parent.Fd(), name.c_str(), status));
        if (!from.IsOpen()) {
            // Forks, Finder information and the odd cases go the path-based way.
            CopyFileByPath(sourcePath, destination, name, false);
            return;
        }
        const OSErr result = CopyOpenFile(from.Get(), status, into, destination.path, name, place == Place::Taken);
        if (result == 0)
            return;
        if (result == paramErr)
            ThrowCopying(result, sourcePath, destination.path);
        if (result == dupFNErr) {
            CopyAttributesByPath(sourcePath, target);  // taken meanwhile: kept as it is
            return;
        }
        ThrowCopying(result, sourcePath, target);
    }

    void CopyLink(ListedFolder& parent, const std::string& parentPath, Destination& destination,
                  const std::string& name)
    {
        const std::string sourcePath = JoinPath(parentPath, name);
        const int into = DestinationFd(destination);
        const Place place = destination.fresh ? Place::Free : Look(into, name);
        if (place == Place::Kept)
            return;
        std::string text;
        if (place == Place::Unknown || !PMacFileSystemSupport::ReadLinkBytesAt(parent.Fd(), name.c_str(), text)) {
            CopyFileByPath(sourcePath, destination, name, true);
            return;
        }
        const std::string target = JoinPath(destination.path, name);
        for (int attempt = 0;; ++attempt) {
            if (attempt == kTemporaryNameTries)
                throw GSimpleException(kErrDuplicateName);
            const std::string temporary = PosixIO::RandomHiddenName(".copy-", kTemporaryTagLength);
            if (symlinkat(text.c_str(), into, temporary.c_str()) != 0) {
                if (errno == EEXIST)
                    continue;
                const int error = errno;
                const GPathName from = PathOfBytes(sourcePath);
                const GPathName to = PathOfBytes(target);
                GExceptionContextScope context(kMsgCopying, from, to);
                throw PUNIXSystemException(error);
            }
            const OSErr result = PutInPlace(into, temporary, name, place == Place::Taken);
            if (result == 0)
                return;
            RemoveQuietly(into, temporary);
            if (result != dupFNErr)
                ThrowCopying(result, sourcePath, target);
            return;
        }
    }

    PMacFolderWalk& walk_;
    bool replace_;
    bool attributes_;
    PMacFolderTree::PathCopy pathCopy_;
    static constexpr mode_t kUnknownMode = mode_t(-1);
    mode_t newFolderMode_ = kUnknownMode;  // looked up once, for the first folder that needs it
};

// ---- Deleting ----

class TreeDelete {
public:
    explicit TreeDelete(PMacFolderWalk& walk) : walk_(walk) {}

    // Whether everything in the folder is gone.
    bool DeleteFolder(ListedFolder& folder, const std::string& path)
    {
        std::vector<ListedItem> items;
        if (OSErr error = folder.List(items))
            ThrowAt(error, path);
        bool allRemoved = true;
        for (const ListedItem& item : items) {
            bool gone = false;
            const unsigned char kind = KindOf(folder.Fd(), item, gone);
            if (!gone && !DeleteItem(folder.Fd(), JoinPath(path, item.name), item.name, kind))
                allRemoved = false;
        }
        return allRemoved;
    }

private:
    bool DeleteItem(int folder, const std::string& path, const std::string& name, unsigned char kind)
    {
        if (kind != DT_DIR) {
            // A link goes as itself. The locked flag asks nothing of the kernel: an item is unlocked
            // for its deletion, so its removal is the result either way.
            if (unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT)
                ThrowAt(LastError(), path);
            return true;
        }
        Descriptor opened(openat(folder, name.c_str(), kFolderOpenFlags));
        struct stat status;
        if (!opened.IsOpen() || fstat(opened.Get(), &status) != 0) {
            if (errno == ENOENT)
                return true;
            ThrowAt(LastError(), path);
        }
        if (!walk_.Enter(status.st_dev, status.st_ino))
            return false;
        ListedFolder inside(opened.Release());
        if (!DeleteFolder(inside, path))
            return false;
        if (unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            ThrowAt(LastError(), path);
        return true;
    }

    PMacFolderWalk& walk_;
};

int OpenTopFolder(const std::string& path)
{
    return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

namespace PMacFolderTree {

bool CopyContents(PMacFolderWalk& walk, const GPathName& source, const GPathName& destination, bool replaceExisting,
                  bool folderAttributes, PathCopy pathCopy)
{
    const std::string sourcePath = PUNIXPathBytes(source);
    Destination top;
    top.path = PUNIXPathBytes(destination);
    top.toMake = &destination;
    Descriptor from(OpenTopFolder(sourcePath));
    struct stat sourceStatus;
    if (!from.IsOpen() || fstat(from.Get(), &sourceStatus) != 0)
        return false;
    top.fd.Reset(OpenTopFolder(top.path));
    if (!top.fd.IsOpen() && errno != ENOENT)
        return false;
    ListedFolder folder(from.Release());
    TreeCopy copy(walk, replaceExisting, folderAttributes, pathCopy);
    copy.CopyFolder(folder, sourcePath, top);
    copy.FinishTop(top, sourceStatus.st_mode);
    return true;
}

bool CopyFile(const GPathName& source, const GPathName& destination)
{
    const std::string sourcePath = PUNIXPathBytes(source);
    const std::string target = PUNIXPathBytes(destination);
    const std::string folderPath = PosixIO::ParentOf(target);
    const std::string name = PosixIO::BaseNameOf(target);
    struct statx status;
    Descriptor from(OpenPlainFile(AT_FDCWD, sourcePath.c_str(), status));
    Descriptor into(from.IsOpen() ? OpenTopFolder(folderPath) : -1);
    struct stat there;
    // Only a free name: a file, link or folder there is the path-based call's to judge.
    if (!into.IsOpen() || name.empty() || fstatat(into.Get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 ||
        errno != ENOENT)
        return false;
    const OSErr result = CopyOpenFile(from.Get(), status, into.Get(), folderPath, name, false);
    if (result == dupFNErr)
        return false;  // taken meanwhile
    if (result != 0)
        ThrowCopying(result, sourcePath, target);
    return true;
}

bool DeleteContents(PMacFolderWalk& walk, const GPathName& folder, bool& allRemoved)
{
    const std::string path = PUNIXPathBytes(folder);
    Descriptor opened(OpenTopFolder(path));
    if (!opened.IsOpen())
        return false;
    ListedFolder listed(opened.Release());
    allRemoved = TreeDelete(walk).DeleteFolder(listed, path);
    return true;
}

}  // namespace PMacFolderTree
