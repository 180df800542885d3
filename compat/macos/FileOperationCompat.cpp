// Implements the path-based move of the File Manager over rename(2), with the copy and removal
// that a move across file systems needs. An existing target is replaced only once the moved item
// is complete, and put back when placing the new item fails.
#include "FileOperationCompat.h"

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
#include "compat/posix/CopyJudgement.h"
#include "compat/posix/ItemIdentity.h"
#include "compat/posix/JudgedRemoval.h"
#include "compat/posix/OwnDatings.h"
#include "compat/posix/PosixIO.h"
#include "compat/posix/TreeCopy.h"

namespace {

constexpr int kHiddenNameTries = 100;
constexpr int kPathOnly = O_PATH | O_NOFOLLOW | O_CLOEXEC;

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
        PosixCopy::TakeBack(into, name.c_str(), made, PosixCopy::FileClockTickOn(made));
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
        PosixCopy::RemoveTree(aside);
    return placed;
}

// Removes the moved source `source` (the item held open as `held`) whose copy, held open as `copy`,
// is now `target`; 0, or why anything of it stays. `tookAny` tells whether anything of it went.
int RemoveMovedSource(const std::string& source, int held, int64_t began, int copy, const std::string& target,
                      bool& tookAny)
{
    const PosixIO::Descriptor folder(open(FolderOf(source).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen())
        return errno;
    const PosixIO::Descriptor copyFolder(open(FolderOf(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const std::string name = BaseNameOf(source), copyName = BaseNameOf(target);
    // Only the item copied goes, and it is compared only with its very copy.
    struct stat found, placed;
    if (fstatat(folder.Get(), name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0 ||
        !PosixCopy::IsHeldItem(folder.Get(), name.c_str(), found, held))
        return EBUSY;
    const bool copyThere = copyFolder.IsOpen() &&
                           fstatat(copyFolder.Get(), copyName.c_str(), &placed, AT_SYMLINK_NOFOLLOW) == 0 &&
                           PosixCopy::IsHeldItem(copyFolder.Get(), copyName.c_str(), placed, copy);
    PosixCopy::JudgedRemoval removal(began);
    removal.Remove(folder.Get(), name.c_str(), copyThere ? copyFolder.Get() : -1, copyName.c_str(), true, copy);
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
    // What the move changes itself (lends, the placing) is not taken for another's change.
    const PosixCopy::OwnDatings datings;
    PosixCopy::Source from;
    if (const int error = from.OpenPath(source))
        return FSCompatErrorFromErrno(error);
    if (from.Device() != status.st_dev || from.Inode() != status.st_ino)
        return FSCompatErrorFromErrno(EAGAIN);  // not the item looked at
    // The source is told from any other by holding it: path-only, so that it holds no lease.
    const PosixIO::Descriptor sourceHeld(open(PosixIO::SelfPath(from.Fd()).c_str(), O_PATH | O_CLOEXEC));
    const std::string folder = FolderOf(target);
    const PosixIO::Descriptor into(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!sourceHeld.IsOpen() || !into.IsOpen())
        return FSCompatErrorFromErrno(errno);
    // Whatever changes the source from here on, the kernel dates at or after this.
    const int64_t began = PosixCopy::FileClockTickOn(from.Fd());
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
    // Only the very copy, held open, is ever taken back: what of it is dated after this is someone
    // else's, but for its placing, which is the move's own.
    const PosixIO::Descriptor copied(openat(into.Get(), BaseNameOf(copy).c_str(), kPathOnly));
    const int64_t complete = PosixCopy::FileClockTickOn(into.Get());
    struct stat beforePlacing;
    std::string aside;
    const OSStatus placed = copied.IsOpen() && fstat(copied.Get(), &beforePlacing) == 0
                                ? PutInPlace(copy, target, overwrite, true, aside)
                                : OSStatus(ioErr);
    if (placed != 0) {
        PosixCopy::TakeBack(into.Get(), BaseNameOf(copy).c_str(), copied.Get(), complete);
        return placed;
    }
    PosixCopy::NoteOwnChange(beforePlacing, copied.Get());
    if (beforeSourceRemoval)
        beforeSourceRemoval(source);
    bool tookAny = false;
    error = RemoveMovedSource(source, sourceHeld.Get(), began, copied.Get(), target, tookAny);
    if (error != 0 && !tookAny) {
        // Nothing of the source went: the copy goes again and the target comes back, unless the
        // copy keeps something someone put in it meanwhile.
        const int kept = PosixCopy::TakeBack(into.Get(), BaseNameOf(target).c_str(), copied.Get(), complete);
        if (kept == 0 && !aside.empty())
            PosixIO::RenameNoReplace(aside, target);
        return FSCompatErrorFromErrno(error);
    }
    // The copy holds what of the source went, and has taken the target's place.
    if (!aside.empty())
        PosixCopy::RemoveTree(aside);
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
