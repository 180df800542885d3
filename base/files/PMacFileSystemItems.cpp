// Creating, deleting, renaming and the attributes of items.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compat/macos/CFDateCompat.h"
#include "compat/macos/CFErrorCompat.h"
#include "compat/macos/CFURLResourceCompat.h"
#include "compat/macos/FileForksCompat.h"
#include "compat/macos/FileItemsCompat.h"
#include "compat/macos/FolderCompat.h"
#include "base/messages/GDateTime.h"
#include "base/messages/GException.h"
#include "base/messages/GExceptionContext.h"
#include "base/streams/GFileBase.h"
#include "GFileType.h"
#include "base/platform/GMainThread.h"
#include "GPathName.h"
#include "GPathText.h"
#include "base/platform/GPlatformAnswers.h"
#include "base/core/GStopwatch.h"
#include "PMacFileSystem.h"
#include "PMacFileSystemSupport.h"
#include "base/streams/PUNIXFileItems.h"
#include "base/messages/PUNIXSystemException.h"

using namespace PMacFileSystemSupport;

namespace {

constexpr uint16_t kNewFileAccess = 0666;  // read and write for every class, no execute
constexpr TextEncoding kRenameEncodingHint = 0x100;
constexpr double kBusyBytesPerSecond = 2000000.0;
constexpr double kMinBusyWait = 1.0;
constexpr double kMaxBusyWait = 30.0;
constexpr int32_t kBusyRetryMilliseconds = 50;
constexpr int kMaxTrashRenames = 100;

struct ClassShift {
    int accessClass;
    int shift;
};
const ClassShift kClassShifts[] = {
    {PMacFileSystem::kAccessOwner, 6}, {PMacFileSystem::kAccessGroup, 3}, {PMacFileSystem::kAccessOther, 0}};

// An item that already existed keeps at most the access it had: bits outside `allowed` go, none
// are added. Links are left alone.
void RestrictAccess(const GPathName& path, uint16_t allowed)
{
    FSCatalogInfo info;
    ReadCatalogInfo(path, kFSCatInfoPermissions, info);
    const uint16_t restricted = uint16_t(info.permissions.mode & ~(0777 & ~allowed));
    if (restricted == info.permissions.mode || S_ISLNK(info.permissions.mode))
        return;
    info.permissions.mode = restricted;
    WriteCatalogInfo(path, kFSCatInfoPermissions, info);
}

// A missing item counts as not locked; the deletion that follows then reports it missing.
bool IsLockedIfThere(const GPathName& path)
{
    FSCatalogInfo info;
    return GetCatalogInfo(path, kFSCatInfoNodeFlags, info) == 0 && (info.nodeFlags & kFSNodeLockedMask) != 0;
}

// Unlocks a locked item for a deletion and locks it again unless the deletion succeeds.
class UnlockForDeletion {
public:
    explicit UnlockForDeletion(const GPathName& path) : path_(path), unlocked_(IsLockedIfThere(path))
    {
        if (unlocked_)
            PMacFileSystem::SetLockedFlag(path_, false);
    }
    ~UnlockForDeletion()
    {
        if (!unlocked_ || deleted_)
            return;
        try {
            PMacFileSystem::SetLockedFlag(path_, true);
        } catch (const GException&) {
            // The deletion's own error is the one to report.
        }
    }
    // The deletion's outcome: true when the item went, false when it was gone already (the lock
    // stays off either way); any other failure throws and the lock comes back.
    bool Finish(int16_t result)
    {
        if (result != fnfErr)
            PMacThrowIfError(result);
        deleted_ = true;
        return result != fnfErr;
    }

private:
    const GPathName& path_;
    bool unlocked_;
    bool deleted_ = false;
};

// Drops the path's cached reference when the block ends: the item it named is gone or changed.
class DropRefOnExit {
public:
    explicit DropRefOnExit(const GPathName& path) : path_(path) {}
    ~DropRefOnExit() { path_.ResetFileRef(); }

private:
    const GPathName& path_;
};

int16_t DeleteObjectAt(const GPathName& path)
{
    int16_t result = 0;
    FSRef* ref = path.TryGetFileRef(result);
    return ref == nullptr ? result : FSDeleteObject(ref);
}

// How long a busy file is waited for: its size at 2,000,000 bytes per second, 1 to 30 seconds.
double BusyTimeout(const GPathName& where)
{
    double size = 0;
    try {
        GFileBase<PUNIXFileImp> file(where, false);
        size = double(file.GetKnownSize());
        FSCatalogInfo info;
        if (GetCatalogInfo(where, kFSCatInfoRsrcSizes, info) == 0)
            size += double(info.rsrcLogicalSize);
    } catch (const GException&) {
        size = 0;
    }
    return std::max(kMinBusyWait, std::min(size / kBusyBytesPerSecond, kMaxBusyWait));
}

int16_t WaitForBusyFile(const GPathName& where)
{
    const double timeout = BusyTimeout(where);
    GStopwatch stopwatch;
    stopwatch.Start();
    int16_t result = fBsyErr;
    while (stopwatch.GetElapsed() < timeout) {
        where.ResetFileRef();
        result = DeleteObjectAt(where);
        if (result != fBsyErr)
            return result;
        GSleepMilliseconds(kBusyRetryMilliseconds);
    }
    return fBsyErr;
}

bool MoveToTrash(const GPathName& path, GPathName& where)
{
    FSCatalogInfo info;
    ReadCatalogInfo(path, kFSCatInfoVolume, info);
    FSRef trash;
    PMacThrowIfError(GCallOnMainThread(&FSFindFolder, info.volume, OSType(kTrashFolderType), Boolean(true), &trash));
    const GString originalName = path.GetName();
    GPathName item = path;
    for (int attempt = 0;; ++attempt) {
        FSRef moved;
        const int16_t result = FSMoveObject(item.GetFileRef(), &trash, &moved);
        if (result == 0) {
            where.SetFileRef(moved, true);
            return true;
        }
        if (result != dupFNErr || attempt >= kMaxTrashRenames)
            return false;
        // An item of the same name is in the Trash already: rename ours with the next suffix and
        // try again.
        PMacFileSystem::Rename(item, originalName + GString("_") + GString(int32_t(attempt + 1)), nullptr, false);
    }
}

}  // namespace

namespace PMacFileSystemSupport {

void ParentForNewItem(const GPathName& path, GPathName& folder)
{
    GPathName parent = path.GetFolder();
    if (parent.IsEmpty() || parent.GetText() == path.GetText())
        throw GSimpleException(kErrInvalidPath);
    PMacFileRefScope hold(parent);
    // Only a missing folder is made; a failure to look at it is reported as it is.
    if (PMacFileSystem::IsFolder(parent)) {
        PMacFileSystem::ResolveAlias(parent, folder);
        return;
    }
    PMacFileSystem::CreateFolder(parent);
    folder = parent;
}

void SetFinderCodes(const GPathName& path, const GFileType& type)
{
    FSCatalogInfo info;
    ReadCatalogInfo(path, kFSCatInfoFinderInfo, info);
    const uint32_t codes[2] = {type.GetTypeCode(), type.GetCreatorCode()};
    if (std::memcmp(info.finderInfo, codes, sizeof codes) == 0)
        return;
    std::memcpy(info.finderInfo, codes, sizeof codes);
    WriteCatalogInfo(path, kFSCatInfoFinderInfo, info);
}

}  // namespace PMacFileSystemSupport

namespace PMacFileSystem {

// ---- Creating ----

namespace {

// Makes the file or folder `path` names in its parent (made first where it is missing). True when
// it was made, false when an item of the same kind stood there already; an item of the other kind
// throws kErrDuplicateName.
bool MakeItem(const GPathName& path, bool folder, FSCatalogInfoBitmap which, const FSCatalogInfo* info)
{
    GPathName parent;
    PMacFileRefScope holdParent(parent);
    ParentForNewItem(path, parent);
    const std::u16string name = FileManagerName(path.GetName());
    const UniChar* units = reinterpret_cast<const UniChar*>(name.data());
    FSRef made;
    const int16_t result =
        folder ? FSCreateDirectoryUnicode(parent.GetFileRef(), name.size(), units, which, info, &made, nullptr, nullptr)
               : FSCreateFileUnicode(parent.GetFileRef(), name.size(), units, which, info, &made, nullptr);
    if (result == dupFNErr) {
        path.ResetFileRef();
        const bool sameKind = folder ? IsFolder(GPathName(parent, GPathName(path.GetName()))) : IsFile(path);
        if (!sameKind)
            throw GSimpleException(kErrDuplicateName);
        return false;
    }
    if (result != 0) {
        path.ResetFileRef();
        PMacThrowIfError(result);
    }
    CacheNewRef(path, made);
    return true;
}

}  // namespace

bool CreateFile(const GPathName& path)
{
    GExceptionContextScope context(path.GetText());
    PMacFileRefScope hold(path);
    const bool created = MakeItem(path, false, kFSCatInfoNone, nullptr);
    // A new file has 0666 less the umask from its creation; an existing one loses execute only.
    if (!created) {
        try {
            RestrictAccess(path, kNewFileAccess);
        } catch (const GSimpleException&) {
        }
    }
    return created;
}

bool CreateFileWithType(GPathName& path, GFileType* type, bool setExtension)
{
    if (type != nullptr && setExtension)
        path.SetExtension(type->GetExtension());
    GExceptionContextScope context(path.GetText());
    PMacFileRefScope hold(path);
    const bool created = CreateFile(path);
    if (type != nullptr)
        SetFinderCodes(path, *type);
    return created;
}

namespace {

bool MakeFolder(const GPathName& path, FSCatalogInfoBitmap which, const FSCatalogInfo* info)
{
    GExceptionContextScope context(path.GetText());
    std::u16string units;
    GPathUnitsOf(path.GetText(), units);
    if (units == u"/")
        return false;
    PMacFileRefScope hold(path);
    return MakeItem(path, true, which, info);  // an existing folder is never made more accessible
}

}  // namespace

bool CreateFolder(const GPathName& path)
{
    return MakeFolder(path, kFSCatInfoNone, nullptr);
}

bool CreateCopyFolder(const GPathName& path)
{
    FSCatalogInfo info{};
    info.permissions.mode = 0700;
    return MakeFolder(path, kFSCatInfoPermissions, &info);
}

void GiveCopiedFolderMode(const GPathName& source, const GPathName& folder)
{
    GExceptionContextScope context(folder.GetText());
    FSCatalogInfo from;
    ReadCatalogInfo(source, kFSCatInfoPermissions, from);
    SetMode(folder, uint16_t(FSCompatNewItemMode(true) & (from.permissions.mode | 0700)));
}

// ---- Permissions ----

void SetAccess(const GPathName& path, int classes, bool read, bool write, bool execute)
{
    GExceptionContextScope context(path.GetText());
    PMacFileRefScope hold(path);
    GPathName resolved;
    if (ResolveAlias(path, resolved))
        return;  // a permission change never follows a link
    SetAccessBits(path, classes, read, write, execute);
}

void SetAccessBits(const GPathName& path, int classes, bool read, bool write, bool execute)
{
    GExceptionContextScope context(path.GetText());
    PMacFileRefScope hold(path);
    if ((classes & kAccessCaller) != 0) {
        struct stat status;
        if (lstat(PUNIXPathBytes(path).c_str(), &status) != 0)
            throw PUNIXSystemException(errno);
        classes = GetAccessClass(classes, status);
    }
    FSCatalogInfo info;
    ReadCatalogInfo(path, kFSCatInfoPermissions, info);
    const uint16_t bits = uint16_t((read ? 4 : 0) | (write ? 2 : 0) | (execute ? 1 : 0));
    uint16_t mode = info.permissions.mode;
    for (const ClassShift& entry : kClassShifts) {
        if ((classes & entry.accessClass) != 0)
            mode = uint16_t((mode & ~(7 << entry.shift)) | (bits << entry.shift));
    }
    if (mode == info.permissions.mode)
        return;
    info.permissions.mode = mode;
    WriteCatalogInfo(path, kFSCatInfoPermissions, info);
}

int GetAccessClass(int classes, const struct stat& status)
{
    if ((classes & kAccessCaller) == 0)
        return classes;
    if (geteuid() == status.st_uid)
        return kAccessOwner;
    if (getegid() == status.st_gid)
        return kAccessGroup;
    const int count = getgroups(0, nullptr);
    if (count < 0)
        throw PUNIXSystemException(errno);
    std::vector<gid_t> groups(size_t(count) + 1);
    const int got = getgroups(int(groups.size()), groups.data());
    if (got < 0)
        throw PUNIXSystemException(errno);
    const auto end = groups.begin() + got;
    return std::find(groups.begin(), end, status.st_gid) != end ? kAccessGroup : kAccessOther;
}

void CopyPermissions(const GPathName& source, const GPathName& destination)
{
    GExceptionContextScope context(kMsgCopyingPermissions, source.GetText(), destination.GetText());
    GPathName resolvedSource;
    PMacFileRefScope holdSource(resolvedSource);
    ResolveAlias(source, resolvedSource);
    // The destination is not resolved: a permission change never follows a link.
    CopyPermissionsNoFollow(resolvedSource, destination);
}

void CopyPermissionsNoFollow(const GPathName& source, const GPathName& destination)
{
    GExceptionContextScope context(kMsgCopyingPermissions, source.GetText(), destination.GetText());
    PMacFileRefScope holdSource(source);
    PMacFileRefScope holdDestination(destination);
    FSCatalogInfo info;
    ReadCatalogInfo(source, kFSCatInfoPermissions, info);
    WriteCatalogInfo(destination, kFSCatInfoPermissions, info);
}

void CopyKernelTimes(const GPathName& source, const GPathName& destination)
{
    GExceptionContextScope context(kMsgCopying, source.GetText(), destination.GetText());
    struct stat status;
    if (lstat(PUNIXPathBytes(source).c_str(), &status) != 0)
        throw PUNIXSystemException(errno);
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    if (utimensat(AT_FDCWD, PUNIXPathBytes(destination).c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw PUNIXSystemException(errno);
}

// ---- Deleting ----

bool DeleteFile(const GPathName& path)
{
    GExceptionContextScope context(path.GetText());
    PMacFileRefScope hold(path);
    if (IsFile(path))
        return DeleteFileObject(path);
    if (IsFolder(path))
        throw GSimpleException(kErrIsADirectory);
    return false;
}

bool DeleteFileObject(const GPathName& path)
{
    GExceptionContextScope context(path.GetText());
    PMacFileRefScope hold(path);
    DropRefOnExit drop(path);
    UnlockForDeletion unlock(path);
    int16_t result = DeleteObjectAt(path);
    if (result == fBsyErr) {
        GPathName where;
        result = UnlinkBusyFile(path, where) ? int16_t(0) : WaitForBusyFile(where.IsEmpty() ? path : where);
    }
    return unlock.Finish(result);
}

bool UnlinkBusyFile(const GPathName& path, GPathName& where)
{
    where = path;
    if (unlink(PUNIXPathBytes(path).c_str()) == 0)
        return true;
    if (errno != ENAMETOOLONG)
        return false;
    try {
        GPathName moved;
        if (!MoveToTrash(path, moved))
            return false;
        where = moved;
        return unlink(PUNIXPathBytes(where).c_str()) == 0;
    } catch (const GException&) {
        return false;
    }
}

bool DeleteEmptyFolder(const GPathName& path)
{
    GExceptionContextScope context(path.GetText());
    PMacFileRefScope hold(path);
    if (!IsFolder(path)) {
        if (IsFile(path))
            throw GSimpleException(kErrNotAFolder);
        return false;
    }
    if (IsAlias(path))
        return DeleteFileObject(path);
    DropRefOnExit drop(path);
    UnlockForDeletion unlock(path);
    const int16_t result = DeleteObjectAt(path);
    return unlock.Finish(result);
}

// ---- Renaming and locking ----

void Rename(GPathName& path, const GString& newName, GFileType* type, bool setExtension)
{
    GPathName::ThrowIfNotName(newName);
    GPathName newPath(path.GetParent(), GPathName(newName));
    if (type != nullptr && setExtension)
        newPath.SetExtension(type->GetExtension());
    const GString from = path.GetText();
    const GString to = newPath.GetText();
    GExceptionContextScope context(kMsgMoving, from, to);
    {
        PMacFileRefScope hold(path);
        if (!IsFile(path))
            throw GSimpleException(kErrNotFound);
        // So that the name on disk is exactly the new name, each ":" in it is passed as "/" in the
        // File Manager's form.
        const std::u16string name = FileManagerName(newPath.GetName());
        FSRef renamed;
        PMacThrowIfError(FSRenameUnicode(path.GetFileRef(), name.size(), reinterpret_cast<const UniChar*>(name.data()),
                                         kRenameEncodingHint, &renamed));
        path.ResetFileRef();
    }
    path = newPath;
    if (type != nullptr)
        SetFinderCodes(path, *type);
}

void SetLockedFlag(const GPathName& path, bool locked)
{
    GExceptionContextScope context(path.GetText());
    PMacFileRefScope hold(path);
    FSCatalogInfo info;
    ReadCatalogInfo(path, kFSCatInfoNodeFlags, info);
    info.nodeFlags = uint16_t(locked ? info.nodeFlags | kFSNodeLockedMask : info.nodeFlags & ~kFSNodeLockedMask);
    WriteCatalogInfo(path, kFSCatInfoNodeFlags, info);
}

void SetLocked(const GPathName& path, bool locked)
{
    GExceptionContextScope context(path.GetText());
    GPathName resolved;
    PMacFileRefScope holdResolved(resolved);
    ResolveAlias(path, resolved);
    SetLockedFlag(resolved, locked);
}

// ---- Dates ----

namespace {

// The URL of the item a path names, through an alias to what it stands for.
CFHolder ResolvedURL(const GPathName& path)
{
    GPathName resolved;
    PMacFileRefScope holdResolved(resolved);  // before the resolution, so that it keeps the reference
    ResolveAlias(path, resolved);
    CFHolder url(CFURLCreateFromFSRef(kCFAllocatorDefault, resolved.GetFileRef()));
    if (url == nullptr)
        throw GSimpleException(kErrInvalidPath);
    return url;
}

}  // namespace

void GetDate(CFStringRef key, const GPathName& path, GDateTime& date)
{
    GExceptionContextScope context(path.GetText());
    const CFHolder url = ResolvedURL(path);
    CFDateRef value = nullptr;
    CFErrorRef error = nullptr;
    if (!CFURLCopyResourcePropertyForKey(static_cast<CFURLRef>(url.get()), key, &value, &error)) {
        const CFHolder errorHolder(error);
        PMacThrowCFError(error);
    }
    const CFHolder valueHolder(value);
    const CFGregorianDate fields = CFAbsoluteTimeGetGregorianDate(CFDateGetAbsoluteTime(value), nullptr);
    date.Set(fields.day, fields.month, fields.year, fields.hour, fields.minute, int32_t(std::floor(fields.second)),
             true);
}

void SetDate(CFStringRef key, const GPathName& path, const GDateTime& date)
{
    GExceptionContextScope context(path.GetText());
    const CFHolder url = ResolvedURL(path);
    const CFGregorianDate fields{date.GetYear(),         int8_t(date.GetMonth()),  int8_t(date.GetDay()),
                                 int8_t(date.GetHour()), int8_t(date.GetMinute()), double(date.GetSecond())};
    const CFHolder value(CFDateCreate(kCFAllocatorDefault, CFGregorianDateGetAbsoluteTime(fields, nullptr)));
    CFErrorRef error = nullptr;
    if (!CFURLSetResourcePropertyForKey(static_cast<CFURLRef>(url.get()), key, value.get(), &error)) {
        const CFHolder errorHolder(error);
        PMacThrowCFError(error);
    }
}

void GetCreationDate(const GPathName& path, GDateTime& date)
{
    GetDate(kCFURLCreationDateKey, path, date);
}

void SetCreationDate(const GPathName& path, const GDateTime& date)
{
    SetDate(kCFURLCreationDateKey, path, date);
}

void GetModificationDate(const GPathName& path, GDateTime& date)
{
    GetDate(kCFURLContentModificationDateKey, path, date);
}

void SetModificationDate(const GPathName& path, const GDateTime& date)
{
    SetDate(kCFURLContentModificationDateKey, path, date);
}

}  // namespace PMacFileSystem
