// Implements the File Manager calls that change items (create, delete, rename, move, set catalogue
// information) over POSIX calls, with names turned from the File Manager's form into on-disk names.

#include "FileItemsCompat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FileForksCompat.h"
#include "FileMetadataCompat.h"
#include "compat/posix/PosixIO.h"

namespace {

constexpr int64_t kSeconds1904To1970 = 2082844800;
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kNewFolderMode = 0777;
constexpr mode_t kPrivateFileMode = 0600;

OSErr ErrnoResult()
{
    return FSCompatErrorFromErrno(errno);
}

using PosixIO::BaseNameOf;
using PosixIO::JoinPath;
using PosixIO::ParentOf;

// The on-disk name of a File Manager name that names a new item.
OSErr NewItemName(UniCharCount length, const UniChar* name, std::string& posixName)
{
    if (length == 0)
        return errFSMissingName;
    if (name == nullptr)
        return paramErr;
    if (OSErr error = FSCompatNameToPosix(name, length, posixName))
        return error;
    return posixName == "." || posixName == ".." ? OSErr(bdNamErr) : OSErr(0);
}

// The path a new item of that name in the folder gets.
OSErr NewItemPath(const FSRef* parentRef, UniCharCount length, const UniChar* name, std::string& path)
{
    const std::string* folder = FSCompatPathOfRef(parentRef);
    if (folder == nullptr)
        return errFSBadFSRef;
    std::string posixName;
    if (OSErr error = NewItemName(length, name, posixName))
        return error;
    path = JoinPath(*folder, posixName);
    return 0;
}

OSErr SiblingPath(const FSRef* ref, UniCharCount length, const UniChar* name, std::string& from, std::string& to)
{
    const std::string* path = FSCompatPathOfRef(ref);
    if (path == nullptr)
        return errFSBadFSRef;
    from = *path;
    std::string posixName;
    if (OSErr error = NewItemName(length, name, posixName))
        return error;
    to = JoinPath(ParentOf(from), posixName);
    return 0;
}

OSErr MakeRefIfAsked(const std::string& path, FSRef* newRef)
{
    return newRef == nullptr ? OSErr(0) : FSCompatMakeRef(path, newRef);
}

// A rename(2) that never replaces an existing item (dupFNErr when the name is taken).
OSErr RenameNoReplace(const std::string& from, const std::string& to)
{
    const int error = PosixIO::RenameNoReplace(from, to);
    return error == 0 ? OSErr(0) : FSCompatErrorFromErrno(error);
}

// A new regular file, never one that is there already nor through a link; -1 with errno on failure.
int CreateExclusively(const std::string& path, mode_t mode)
{
    return open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
}

struct timespec TimeOf(const UTCDateTime& date)
{
    const int64_t since1904 = (int64_t(date.highSeconds) << 32) | date.lowSeconds;
    struct timespec time;
    time.tv_sec = time_t(since1904 - kSeconds1904To1970);
    time.tv_nsec = long((uint64_t(date.fraction) * 1000000000u) >> 16);
    return time;
}

int64_t SecondsOf(const UTCDateTime& date)
{
    return TimeOf(date).tv_sec;
}

OSErr SetKernelDates(const std::string& path, FSCatalogInfoBitmap which, const FSCatalogInfo& info)
{
    struct timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_OMIT;
    if (which & kFSCatInfoAccessDate)
        times[0] = TimeOf(info.accessDate);
    if (which & kFSCatInfoContentMod)
        times[1] = TimeOf(info.contentModDate);
    return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? OSErr(0) : ErrnoResult();
}

// Sets the permission bits only, and never through a link. The kernel refuses to change a link's
// own bits, so a link is left alone.
OSErr SetPermissions(const std::string& path, uint16_t mode)
{
    if (fchmodat(AT_FDCWD, path.c_str(), mode & 07777, AT_SYMLINK_NOFOLLOW) == 0)
        return 0;
    return errno == EOPNOTSUPP || errno == ENOTSUP ? OSErr(0) : ErrnoResult();
}

constexpr FSCatalogInfoBitmap kMetadataFields =
    kFSCatInfoNodeFlags | kFSCatInfoCreateDate | kFSCatInfoBackupDate | kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo;

OSErr SetMetadata(const std::string& path, const struct stat& status, FSCatalogInfoBitmap which,
                  const FSCatalogInfo& info)
{
    if (S_ISLNK(status.st_mode))
        return 0;
    return FSCompatUpdateMetadata(path, S_ISDIR(status.st_mode), [&](FSCompatMetadata& metadata) {
        if (which & kFSCatInfoNodeFlags)
            metadata.locked = (info.nodeFlags & kFSNodeLockedMask) != 0;
        if (which & kFSCatInfoCreateDate) {
            metadata.hasCreateDate = true;
            metadata.createDate = SecondsOf(info.createDate);
        }
        if (which & kFSCatInfoBackupDate) {
            const bool none = info.backupDate.highSeconds == 0 && info.backupDate.lowSeconds == 0;
            metadata.hasBackupDate = !none;
            metadata.backupDate = none ? 0 : SecondsOf(info.backupDate);
        }
        if (which & kFSCatInfoFinderInfo)
            std::memcpy(metadata.finderInfo, info.finderInfo, sizeof metadata.finderInfo);
        if (which & kFSCatInfoFinderXInfo)
            std::memcpy(metadata.extFinderInfo, info.extFinderInfo, sizeof metadata.extFinderInfo);
    });
}

// Makes a new file or folder in `parentRef` with the mode the catalogue information asks for (else
// the default mode of its kind) and sets the rest of that information; `made` is its reference.
OSErr CreateItem(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name, bool folder,
                 FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo, FSSpec* newSpec, FSRef& made)
{
    if (newSpec != nullptr || (whichInfo != 0 && catalogInfo == nullptr))
        return paramErr;
    std::string path;
    if (OSErr error = NewItemPath(parentRef, nameLength, name, path))
        return error;
    const mode_t defaultMode = folder ? kNewFolderMode : kNewFileMode;
    const mode_t mode =
        (whichInfo & kFSCatInfoPermissions) ? mode_t(catalogInfo->permissions.mode & 0777) : defaultMode;
    if (folder) {
        if (mkdir(path.c_str(), mode) != 0)
            return ErrnoResult();
    } else {
        const int descriptor = CreateExclusively(path, mode);
        if (descriptor < 0)
            return ErrnoResult();
        close(descriptor);
    }
    if (OSErr error = FSCompatMakeRef(path, &made))
        return error;
    if (const FSCatalogInfoBitmap rest = whichInfo & ~kFSCatInfoPermissions)
        return FSSetCatalogInfo(&made, rest, catalogInfo);
    return 0;
}

// The path a reference stands for and the status of the item there (not following a link).
OSErr LookAtRef(const FSRef* ref, const std::string*& path, struct stat& status)
{
    path = FSCompatPathOfRef(ref);
    if (path == nullptr)
        return errFSBadFSRef;
    return lstat(path->c_str(), &status) == 0 ? OSErr(0) : ErrnoResult();
}

}  // namespace

mode_t FSCompatNewItemMode(bool folder)
{
    return (folder ? kNewFolderMode : kNewFileMode) & ~PosixIO::CurrentUmask();
}

OSErr FSCreateFileUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                          FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo, FSRef* newRef,
                          FSSpec* newSpec)
{
    FSRef made;
    if (OSErr error = CreateItem(parentRef, nameLength, name, false, whichInfo, catalogInfo, newSpec, made))
        return error;
    if (newRef != nullptr)
        *newRef = made;
    return 0;
}

OSErr FSCompatCreateFileWithDataFork(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                                     FSRef* newRef, FSIORefNum* forkRefNum)
{
    if (newRef == nullptr || forkRefNum == nullptr)
        return paramErr;
    std::string path;
    if (OSErr error = NewItemPath(parentRef, nameLength, name, path))
        return error;
    // Owner-only while it is being filled: whoever opened it now would keep reading it for good.
    const int descriptor = CreateExclusively(path, kPrivateFileMode);
    if (descriptor < 0)
        return ErrnoResult();
    if (OSErr error = FSCompatMakeRef(path, newRef)) {
        close(descriptor);
        return error;
    }
    *forkRefNum = FSCompatAdoptDataFork(*newRef, descriptor);
    return 0;
}

OSErr FSCreateDirectoryUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                               FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo, FSRef* newRef,
                               FSSpec* newSpec, uint32_t* newDirID)
{
    FSRef made;
    if (OSErr error = CreateItem(parentRef, nameLength, name, true, whichInfo, catalogInfo, newSpec, made))
        return error;
    if (newDirID != nullptr) {
        FSCatalogInfo info;
        if (OSErr error = FSGetCatalogInfo(&made, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr))
            return error;
        *newDirID = info.nodeID;
    }
    if (newRef != nullptr)
        *newRef = made;
    return 0;
}

OSErr FSDeleteObject(const FSRef* ref)
{
    const std::string* path = nullptr;
    struct stat status;
    if (OSErr error = LookAtRef(ref, path, status))
        return error;
    if (FSCompatIsLocked(*path, S_ISLNK(status.st_mode)))
        return fLckdErr;
    if (S_ISDIR(status.st_mode))
        return rmdir(path->c_str()) == 0 ? OSErr(0) : ErrnoResult();
    if (FSCompatItemHasOpenFork(ref))
        return fBsyErr;
    return unlink(path->c_str()) == 0 ? OSErr(0) : ErrnoResult();
}

OSErr FSRenameUnicode(const FSRef* ref, UniCharCount nameLength, const UniChar* name, TextEncoding, FSRef* newRef)
{
    std::string from;
    std::string to;
    if (OSErr error = SiblingPath(ref, nameLength, name, from, to))
        return error;
    struct stat status;
    if (lstat(from.c_str(), &status) != 0)
        return ErrnoResult();
    if (FSCompatIsLocked(from, S_ISLNK(status.st_mode)))
        return fLckdErr;
    if (OSErr error = RenameNoReplace(from, to))
        return error;
    return MakeRefIfAsked(to, newRef);
}

OSErr FSCompatRenameUnlocked(const FSRef* ref, UniCharCount nameLength, const UniChar* name, FSRef* newRef)
{
    std::string from;
    std::string to;
    if (OSErr error = SiblingPath(ref, nameLength, name, from, to))
        return error;
    if (OSErr error = RenameNoReplace(from, to))
        return error;
    return MakeRefIfAsked(to, newRef);
}

OSErr FSMoveObject(const FSRef* ref, const FSRef* destDirectory, FSRef* newRef)
{
    const std::string* path = FSCompatPathOfRef(ref);
    const std::string* folder = FSCompatPathOfRef(destDirectory);
    if (path == nullptr || folder == nullptr)
        return errFSBadFSRef;
    const std::string to = JoinPath(*folder, BaseNameOf(*path));
    if (OSErr error = RenameNoReplace(*path, to))
        return error;
    return MakeRefIfAsked(to, newRef);
}

OSErr FSSetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo)
{
    if (catalogInfo == nullptr)
        return paramErr;
    const std::string* path = nullptr;
    struct stat status;
    if (OSErr error = LookAtRef(ref, path, status))
        return error;
    if (whichInfo & kFSCatInfoPermissions) {
        if (OSErr error = SetPermissions(*path, catalogInfo->permissions.mode))
            return error;
    }
    if (whichInfo & (kFSCatInfoContentMod | kFSCatInfoAccessDate)) {
        if (OSErr error = SetKernelDates(*path, whichInfo, *catalogInfo))
            return error;
    }
    if (whichInfo & kMetadataFields)
        return SetMetadata(*path, status, whichInfo, *catalogInfo);
    return 0;
}

OSErr FSIsAliasFile(const FSRef* fileRef, Boolean* aliasFileFlag, Boolean* folderFlag)
{
    if (aliasFileFlag == nullptr || folderFlag == nullptr)
        return paramErr;
    const std::string* path = nullptr;
    struct stat status;
    if (OSErr error = LookAtRef(fileRef, path, status))
        return error;
    *aliasFileFlag = S_ISLNK(status.st_mode);
    *folderFlag = S_ISDIR(status.st_mode);
    return 0;
}

OSErr FSCompatRenameReplacing(const FSRef* ref, UniCharCount nameLength, const UniChar* name, FSRef* newRef)
{
    std::string from;
    std::string to;
    if (OSErr error = SiblingPath(ref, nameLength, name, from, to))
        return error;
    struct stat status;
    if (lstat(to.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return notAFileErr;
    if (rename(from.c_str(), to.c_str()) != 0)
        return ErrnoResult();
    return MakeRefIfAsked(to, newRef);
}
