// Implements the path-based move of the File Manager over rename(2), with the copy and removal
// that a move across file systems needs. An existing target is replaced only once the moved item
// is complete, and put back when placing the new item fails.
#include "FileOperationCompat.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "FileMetadataCompat.h"
#include "compat/posix/AccessLend.h"
#include "compat/posix/CopyJudgement.h"
#include "compat/posix/ItemIdentity.h"
#include "compat/posix/PosixIO.h"
#include "compat/posix/TreeCopy.h"

namespace {

constexpr int kHiddenNameTries = 100;
// Folders the removal of a moved source enters one below the other at most (each holds two
// descriptors open); what lies deeper stays, and the move says so.
constexpr int kDeepestRemoval = 200;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kCopyFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// A removal that judges nothing: every item counts as unchanged.
constexpr int64_t kJudgeNothing = INT64_MAX;

std::function<void(const std::string&)> beforeSourceRemoval;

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

// Every name in the open folder but "." and ".."; false with errno when it cannot be read.
bool NamesIn(int folder, std::vector<std::string>& names)
{
    const int listed = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
    if (dir == nullptr) {
        if (listed >= 0)
            PosixIO::CloseDescriptor(listed);
        return false;
    }
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    const int error = errno;
    closedir(dir);
    errno = error;
    return error == 0;
}

// Lends the owner of the open folder `item` the access a removal in it needs (to list it, to
// search it and to unlink in it) where the owner lacks it, noted in the lend book in use; another
// user's folder is left as it is. 0, or the error number.
int LendForRemoval(int item, PosixCopy::Lend& lend)
{
    lend = PosixCopy::Lend();
    struct stat status;
    if (faccessat(item, "", R_OK | W_OK | X_OK, AT_EACCESS | AT_EMPTY_PATH) == 0 || fstat(item, &status) != 0 ||
        status.st_uid != geteuid())
        return 0;
    return PosixCopy::LendAccess(item, S_IRWXU, lend);
}

// Whether `name` in the open folder `folder`, looked at as `status`, is the item `held` stands for.
// While it is held open no other item can have its numbers; where the file system keeps a whole
// identity (birth time, file handle) it is compared too.
bool IsHeldItem(int folder, const char* name, const struct stat& status, int held)
{
    struct stat heldStatus;
    if (fstat(held, &heldStatus) != 0 || heldStatus.st_dev != status.st_dev || heldStatus.st_ino != status.st_ino)
        return false;
    PosixCopy::ItemIdentity identity, found;
    if (PosixCopy::IdentityOf(held, identity) != 0 || !identity.Known())
        return true;
    return PosixCopy::IdentityAt(folder, name, found) == 0 && PosixCopy::SameItem(found, identity);
}

// Removes a tree through descriptors, each item judged just before it goes: one unchanged, with
// every folder above it, since `began` (its status-change time earlier) goes; any other goes only
// when it equals its copy, and stays otherwise. A folder the owner may not empty is lent the access
// for its removal, and has its own mode back before it goes. The first reason anything stayed is
// kept.
class JudgedRemoval {
public:
    explicit JudgedRemoval(int64_t began) : began_(began) {}

    // `name` in the open `folder`, whose copy is `copyName` in the open `copyFolder` (-1: none);
    // `unchanged`: the folder above it is. For the source itself, `copy` is the copy opened;
    // `made`, where given, is the item held open: any other item there stays.
    void Remove(int folder, const char* name, int copyFolder, const char* copyName, bool unchanged, int copy, int depth,
                int made = -1)
    {
        struct stat status;
        if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                Stays(errno);
            return;
        }
        if (made >= 0 && !IsHeldItem(folder, name, status, made)) {
            Stays(EBUSY);
            return;
        }
        unchanged = unchanged && PosixCopy::ChangeTimeOf(status) < began_;
        if (!unchanged && (copyFolder < 0 || PosixCopy::LikeItsCopy(folder, name, status, copyFolder, copyName) !=
                                                 PosixCopy::Likeness::Same)) {
            Stays(EBUSY);
            return;
        }
        if (!S_ISDIR(status.st_mode)) {
            Unlink(folder, name, 0);
            return;
        }
        if (depth >= kDeepestRemoval) {
            Stays(ENAMETOOLONG);
            return;
        }
        // Never through a link, and only the folder judged.
        const PosixIO::Descriptor held(openat(folder, name, kCopyFolderFlags));
        struct stat opened;
        if (!held.IsOpen() || fstat(held.Get(), &opened) != 0 || opened.st_dev != status.st_dev ||
            opened.st_ino != status.st_ino) {
            Stays(held.IsOpen() ? EBUSY : errno);
            return;
        }
        PosixCopy::Lend lend;
        if (const int error = LendForRemoval(held.Get(), lend)) {
            Stays(error);
            return;
        }
        const PosixIO::Descriptor inside(openat(held.Get(), ".", kFolderFlags));
        std::vector<std::string> names;
        if (!inside.IsOpen() || !NamesIn(inside.Get(), names))
            Stays(errno);
        const PosixIO::Descriptor copyInside(copy >= 0         ? fcntl(copy, F_DUPFD_CLOEXEC, 0)
                                             : copyFolder >= 0 ? openat(copyFolder, copyName, kCopyFolderFlags)
                                                               : -1);
        for (const std::string& entry : names)
            Remove(inside.Get(), entry.c_str(), copyInside.Get(), entry.c_str(), unchanged, -1, depth + 1);
        PosixCopy::GiveBack(held.Get(), lend);
        // A folder that keeps anything stays; a name made in it since it was listed stays too.
        Unlink(folder, name, AT_REMOVEDIR);
    }

    int Error() const { return error_; }
    bool TookAny() const { return tookAny_; }

private:
    void Unlink(int folder, const char* name, int flags)
    {
        if (unlinkat(folder, name, flags) == 0)
            tookAny_ = true;
        else if (errno != ENOENT)
            Stays(errno);
    }

    void Stays(int error)
    {
        if (error_ == 0)
            error_ = error;
    }

    int64_t began_;
    int error_ = 0;
    bool tookAny_ = false;
};

// Removes the item at `path` whole, through descriptors; 0, or why anything of it stays.
int RemoveTree(const std::string& path)
{
    const PosixIO::Descriptor folder(open(FolderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen())
        return errno;
    JudgedRemoval removal(kJudgeNothing);
    removal.Remove(folder.Get(), BaseNameOf(path).c_str(), -1, nullptr, true, -1, 0);
    return removal.Error();
}

// Takes back `name` in the open folder `folder` while it is the item this move made and holds open
// as `made`: what of it is unchanged since `since` goes. 0, or why anything of it stays.
int TakeBack(int folder, const std::string& name, int made, int64_t since)
{
    if (made < 0)
        return EBADF;
    JudgedRemoval removal(since);
    removal.Remove(folder, name.c_str(), -1, nullptr, true, -1, 0, made);
    return removal.Error();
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
    // What of the copy was made goes again, while it is the folder made.
    if (!copied)
        TakeBack(into, name, made, PosixCopy::FileClockTick());
    PosixIO::CloseDescriptor(made);
    if (copied)
        return 0;
    return failure.error == EEXIST || failure.error == 0 ? EIO : failure.error;
}

// Puts `moving` (an item on the target's file system) at `target`. An existing target is renamed
// over when both are not folders (with `keepReplacedFile`, the old file keeps a hidden second name
// where it may), else set aside first; either is left as `aside` for the caller to remove or give
// back once the new item is in place.
OSStatus PutInPlace(const std::string& moving, const std::string& target, bool overwrite, bool keepReplacedFile,
                    std::string& aside)
{
    aside.clear();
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
    std::string hidden;
    int error = EEXIST;
    const std::string folder = FolderOf(target);
    if (!S_ISDIR(movingStatus.st_mode) && !S_ISDIR(targetStatus.st_mode)) {
        // The old file keeps a hidden second name where it may, so that it can come back.
        for (int attempt = 0; keepReplacedFile && attempt < kHiddenNameTries && error == EEXIST; ++attempt) {
            hidden = HiddenSibling(folder);
            error = linkat(AT_FDCWD, target.c_str(), AT_FDCWD, hidden.c_str(), 0) == 0 ? 0 : errno;
        }
        const bool linked = keepReplacedFile && error == 0;
        if (rename(moving.c_str(), target.c_str()) != 0) {
            error = errno;
            if (linked)
                unlink(hidden.c_str());
            return FSCompatErrorFromErrno(error);
        }
        if (linked)
            aside = hidden;
        return 0;
    }

    for (int attempt = 0; attempt < kHiddenNameTries && error == EEXIST; ++attempt) {
        hidden = HiddenSibling(folder);
        error = PosixIO::RenameNoReplace(target, hidden);
    }
    if (error != 0)
        return FSCompatErrorFromErrno(error);
    error = PosixIO::RenameNoReplace(moving, target);
    if (error != 0) {
        PosixIO::RenameNoReplace(hidden, target);
        return error == EEXIST ? OSStatus(dupFNErr) : OSStatus(FSCompatErrorFromErrno(error));
    }
    aside = hidden;
    return 0;
}

OSStatus PutInPlace(const std::string& moving, const std::string& target, bool overwrite)
{
    std::string aside;
    const OSStatus placed = PutInPlace(moving, target, overwrite, false, aside);
    if (!aside.empty())
        RemoveTree(aside);
    return placed;
}

// Removes the moved source `source` (the item `identity`) whose copy `copy` is now `target`; 0, or
// why anything of it stays. `tookAny` tells whether anything of it went.
int RemoveMovedSource(const std::string& source, const PosixCopy::ItemIdentity& identity, int64_t began, int copy,
                      const std::string& target, bool& tookAny)
{
    const PosixIO::Descriptor folder(open(FolderOf(source).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen())
        return errno;
    const PosixIO::Descriptor copyFolder(open(FolderOf(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const std::string name = BaseNameOf(source), copyName = BaseNameOf(target);
    PosixCopy::ItemIdentity found, placed, copied;
    // Only the item copied goes, and it is compared only with its very copy.
    if (PosixCopy::IdentityAt(folder.Get(), name.c_str(), found) != 0 || !PosixCopy::SameItem(found, identity))
        return EBUSY;
    const bool copyThere = copyFolder.IsOpen() && PosixCopy::IdentityOf(copy, copied) == 0 &&
                           PosixCopy::IdentityAt(copyFolder.Get(), copyName.c_str(), placed) == 0 &&
                           PosixCopy::SameItem(copied, placed);
    JudgedRemoval removal(began);
    removal.Remove(folder.Get(), name.c_str(), copyThere ? copyFolder.Get() : -1, copyName.c_str(), true, copy, 0);
    tookAny = removal.TookAny();
    return removal.Error();
}

// Copies the item to a hidden sibling of the target, puts it in place and removes the source, each
// item of it judged just before it goes. Where anything stays, the move fails: the copy stays too
// when it holds what of the source went, and otherwise goes again and gives the target back.
OSStatus MoveAcrossFileSystems(const std::string& source, const struct stat& status, const std::string& target,
                               bool overwrite)
{
    struct stat targetStatus;
    if (!overwrite && lstat(target.c_str(), &targetStatus) == 0)
        return dupFNErr;
    PosixCopy::Source from;
    if (const int error = from.OpenPath(source))
        return FSCompatErrorFromErrno(error);
    PosixCopy::ItemIdentity identity;
    if (from.Device() != status.st_dev || from.Inode() != status.st_ino ||
        PosixCopy::IdentityOf(from.Fd(), identity) != 0 || !identity.Known())
        return FSCompatErrorFromErrno(EAGAIN);  // not the item looked at, or one that cannot be told apart
    const std::string folder = FolderOf(target);
    const PosixIO::Descriptor into(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!into.IsOpen())
        return FSCompatErrorFromErrno(errno);
    // Whatever changes the source from here on, the kernel dates at or after this.
    const int64_t began = PosixCopy::FileClockTick();
    std::string copy;
    int error = EEXIST;
    for (int attempt = 0; attempt < kHiddenNameTries && error == EEXIST; ++attempt) {
        copy = HiddenSibling(folder);
        error = CopyItem(from, source, into.Get(), folder, BaseNameOf(copy));
    }
    if (error != 0)
        return FSCompatErrorFromErrno(error);
    // The copy is whole: the source is read no more, and a writer who opens it meanwhile waits for
    // no read lease of ours to be broken.
    from.Close();
    const PosixIO::Descriptor copied(openat(into.Get(), BaseNameOf(copy).c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    // Only the very copy, held open, is ever taken back.
    std::string aside;
    const OSStatus placed = copied.IsOpen() ? PutInPlace(copy, target, overwrite, true, aside) : ioErr;
    // What changes the copy from here on is someone else's, and stays when the copy is taken back.
    const int64_t placedAt = PosixCopy::FileClockTick();
    if (placed != 0) {
        TakeBack(into.Get(), BaseNameOf(copy), copied.Get(), placedAt);
        return placed;
    }
    if (beforeSourceRemoval)
        beforeSourceRemoval(source);
    bool tookAny = false;
    error = RemoveMovedSource(source, identity, began, copied.Get(), target, tookAny);
    if (error != 0 && !tookAny) {
        // Nothing of the source went: the copy goes again and the target comes back.
        TakeBack(into.Get(), BaseNameOf(target), copied.Get(), placedAt);
        if (!aside.empty())
            PosixIO::RenameNoReplace(aside, target);
        return FSCompatErrorFromErrno(error);
    }
    // The copy holds what of the source went, and has taken the target's place.
    if (!aside.empty())
        RemoveTree(aside);
    return FSCompatErrorFromErrno(error);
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

void FSCompatSetBeforeSourceRemoval(std::function<void(const std::string&)> hook)
{
    beforeSourceRemoval = std::move(hook);
}
