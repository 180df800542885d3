// Declares this platform's half of the file-system utilities and the translation of platform
// result codes and error objects into the library's exceptions.

#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "compat/macos/CFStringCompat.h"
#include "compat/macos/FileForksCompat.h"
#include "compat/macos/FileRefCompat.h"

class GDateTime;
class GFileType;
class GPathName;
class GString;
struct CFErrorObject;

// Translates a platform result code into the library's exception: listed codes throw
// GSimpleException with their message id, any other non-zero code GException kErrGeneral; 0 returns.
void PMacThrowIfError(int32_t code);
// Translates a platform error object by its domain (OSStatus, POSIX, Mach, underlying error).
// Never returns: an error without a usable code throws GException kErrGeneral.
[[noreturn]] void PMacThrowCFError(const CFErrorObject* error);

// The macOS file layer: the platform half of the file-system utilities, on absolute paths.
// Every operation holds the path's file reference and names its path(s) as exception context.
namespace PMacFileSystem {

// Write states of GetWriteState.
enum : int {
    kWriteStateWritable = 1,
    kWriteStateItemLocked = 2,
    kWriteStateVolumeSoftwareLocked = 3,
    kWriteStateVolumeHardwareLocked = 4,
};

// Permission classes of SetAccess and GetAccessClass.
enum : int {
    kAccessOwner = 1,
    kAccessGroup = 2,
    kAccessOther = 4,
    kAccessCaller = 8,  // the class the calling process falls in
};

// Finder-flag masks of CopyFinderFlags.
enum : uint16_t {
    kCopiedFinderFlags = 0x040E,       // label colour and custom icon
    kCopiedAliasFinderFlags = 0x840E,  // the same and the alias flag
};

// ---- Errors, item queries and aliases ----

// Resolves links (chains followed) without throwing: 0, or the platform's result code. -43 for a
// link whose target is missing (resolved cleared, *aliasFlag true). aliasFlag may be null.
int16_t ResolveAliasFile(const GPathName& path, GPathName& resolved, bool* aliasFlag);
bool ResolveAlias(const GPathName& path, GPathName& resolved);  // errors thrown; whether a link was followed
bool IsFolder(const GPathName& path);                           // links to folders included; false when missing
bool IsFile(const GPathName& path);   // links to files and dangling links included; false when missing
bool IsAlias(const GPathName& path);  // symbolic links; false when missing
// The link text (relative or absolute, as stored); cleared when the path is no readable link.
void ReadSymbolicLink(const GPathName& path, GPathName& target);
// What a link points to (absolute, also when missing); the path itself for anything else.
GPathName GetAliasTarget(const GPathName& path);
// The stored target path of a Finder alias record; empty when there is none.
GPathName ReadAliasRecordPath(const FSRef& ref);
bool IsInvisible(const GPathName& path);  // name starting with "." or the Finder's invisible flag
bool IsPackage(const GPathName& path);
int GetWriteState(const GPathName& path);  // 1 to 4, see above
bool IsFileInUse(const GPathName& path);
// The registry's record for the item's Finder codes, else for its extension; never null.
GFileType* GetFileType(const GPathName& path);

// ---- Creating, deleting, renaming and item attributes ----

// True when a new empty file was made (mode 0666 filtered by the umask), false when a file was
// there (its execute bits are then cleared, nothing is added). kErrDuplicateName when a folder is there.
// Missing parent folders are created.
bool CreateFile(const GPathName& path);
// CreateFile, then the type's Finder codes; with setExtension the path first takes the type's extension.
bool CreateFileWithType(GPathName& path, GFileType* type, bool setExtension);
// True when a new folder was made (mode 0777 filtered by the umask, missing ancestors too), false
// when a folder was there. kErrDuplicateName when a file is there.
bool CreateFolder(const GPathName& path);
// CreateFolder for a copy in progress: a folder made now is owner-only (0700), so that nobody opens
// anything in it before the copy gives it its mode.
bool CreateCopyFolder(const GPathName& path);
// The mode a new folder gets, without any access for group or others that the source denies them;
// for a folder CreateCopyFolder made, once its contents are complete.
void GiveCopiedFolderMode(const GPathName& source, const GPathName& folder);

// Sets the three bits of each class in `classes` to exactly (read, write, execute). Links are left
// alone: a permission change never follows one.
void SetAccess(const GPathName& path, int classes, bool read, bool write, bool execute);
void SetAccessBits(const GPathName& path, int classes, bool read, bool write, bool execute);
int GetAccessClass(int classes, const struct stat& status);
// The destination takes the source's permission mode (a destination link is left alone).
void CopyPermissions(const GPathName& source, const GPathName& destination);  // links resolved
void CopyPermissionsNoFollow(const GPathName& source, const GPathName& destination);

bool DeleteFile(const GPathName& path);        // false when nothing is there; kErrIsADirectory for a folder
bool DeleteFileObject(const GPathName& path);  // false when the file vanished meanwhile
bool UnlinkBusyFile(const GPathName& path, GPathName& where);
bool DeleteEmptyFolder(const GPathName& path);  // false when nothing is there; kErrNotAFolder for a file

// Gives the file the new name in its folder; never replaces an item (kErrDuplicateName when the name is
// taken). kErrBadName unless newName is one name (not empty, ".", ".." or holding "/"). The path then
// names the item under its new name.
void Rename(GPathName& path, const GString& newName, GFileType* type, bool setExtension);
void SetLockedFlag(const GPathName& path, bool locked);  // the item itself, links not followed
void SetLocked(const GPathName& path, bool locked);      // links resolved

// Dates in UTC, whole seconds; links resolved.
void GetDate(CFStringRef key, const GPathName& path, GDateTime& date);
void SetDate(CFStringRef key, const GPathName& path, const GDateTime& date);
void GetCreationDate(const GPathName& path, GDateTime& date);
void SetCreationDate(const GPathName& path, const GDateTime& date);
void GetModificationDate(const GPathName& path, GDateTime& date);
void SetModificationDate(const GPathName& path, const GDateTime& date);
// Gives the destination the source's access and modification times to the nanosecond, following
// no link on either side.
void CopyKernelTimes(const GPathName& source, const GPathName& destination);

// ---- Copying files ----

// Copies a file (all forks, Finder codes and flags) to the destination path. A link is recreated
// as a link unless resolveAliases. An existing file there: kErrDuplicateName unless replaceExisting, when it is
// replaced only once the copy is complete.
void CopyFile(const GPathName& source, const GPathName& destination, bool replaceExisting, bool resolveAliases);
// Copies a file into a folder under its own name, with its forks, dates, Finder flags and mode.
void CopyFileToFolder(const GPathName& source, const GPathName& folder, GPathName& destination, bool replaceExisting,
                      bool resolveSource);
// Every fork of the source into the same-named fork of the existing destination file.
void CopyForks(const GPathName& source, const GPathName& destination);
// The bytes of one open fork into another, to the source's end; 0 or the platform's result code.
int16_t CopyForkData(FSIORefNum source, FSIORefNum destination);
void CreateSymbolicLink(const GPathName& link, const GPathName& target);
void CopyFinderFlags(const GPathName& source, const GPathName& destination, uint16_t mask);
// The nine permission bits from `mode`, the item's bits above them kept. Links are left alone.
void SetMode(const GPathName& path, uint16_t mode);

}  // namespace PMacFileSystem
