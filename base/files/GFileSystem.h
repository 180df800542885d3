#pragma once

#include <cstdint>

class GDateTime;
class GFileType;
class GPathName;

// The library's file-system utilities: free functions on absolute paths that test, create,
// delete, copy and date files and folders, make unique names and give the special folders.
// Every entry throws kErrInvalidPath for a relative or empty path unless it says otherwise.
namespace GFileSystem {

// Kind bits of the folder walks and of GFileSystemIterator's masks.
enum : int32_t {
    kKindFile = 1,
    kKindFolder = 2,
    kKindAlias = 4,  // symbolic links and Finder alias files
    kKindInvisible = 8,
    kKindAll = -1,
};

void CheckPath(const GPathName& path);  // kErrInvalidPath "Invalid path" when empty or relative

bool IsFolder(const GPathName& path);  // links to folders included
bool IsFile(const GPathName& path);    // links to files and dangling links included
bool IsInvisible(const GPathName& path);
bool IsAlias(const GPathName& path);
bool ResolveAlias(const GPathName& path, GPathName& resolved);  // whether a link was followed
bool IsFileInUse(const GPathName& path);

bool CreateFile(const GPathName& path);  // false: a file was there
bool CreateFileWithType(GPathName& path, GFileType* type, bool setExtension);
bool CreateFolder(const GPathName& path);  // false: a folder was there
// CreateFolder for a copy in progress: a folder made now is owner-only until the copy sets its mode.
bool CreateCopyFolder(const GPathName& path);
bool DeleteFile(const GPathName& path);  // false: nothing was there
void SetLocked(const GPathName& path, bool locked);

void GetCreationDate(const GPathName& path, GDateTime& date);
void SetCreationDate(const GPathName& path, const GDateTime& date);
void GetModificationDate(const GPathName& path, GDateTime& date);
void SetModificationDate(const GPathName& path, const GDateTime& date);
void CopyDates(const GPathName& source, const GPathName& destination);
void CopyPermissions(const GPathName& source, const GPathName& destination);  // links resolved
void CopyPermissionsNoFollow(const GPathName& source, const GPathName& destination);

// A link is recreated as a link unless resolveAliases. An existing file is replaced only when
// asked, and only once the copy is complete (kErrDuplicateName otherwise).
void CopyFile(const GPathName& source, const GPathName& destination, bool replaceExisting, bool resolveAliases);
// What CopyFile (aliases not resolved), CopyDates and CopyPermissions leave, in one call: a plain
// file going to a free name is copied in one pass on the open file, anything else by the three.
void CopyFileWithAttributes(const GPathName& source, const GPathName& destination, bool replaceExisting);

// Never throw: false for a relative or empty path and for any failure.
bool FileExists(const GPathName& path);
bool TryDeleteFile(const GPathName& path);  // true also when nothing was there
bool TryDeleteFolder(const GPathName& folder, int32_t deleteKinds, int32_t descendKinds);

// Folder walks. None follows a link: links are copied as links and deleted as links, and no walk
// enters a folder twice. A folder that cannot be listed fails the walk with the platform's error.
// Copies the source's items into the destination (created when missing), each file with its
// forks, dates, Finder flags and mode; with replaceExisting false a file already there is kept.
void CopyFolderContents(const GPathName& source, const GPathName& destination, bool replaceExisting);
// Copies the dates (or the permissions) of every item below the source onto the item at the same
// relative path below the destination, a folder only after its contents. The two top folders keep
// their own.
void CopyFolderDates(const GPathName& source, const GPathName& destination);
void CopyFolderPermissions(const GPathName& source, const GPathName& destination);
// CopyFolderContents, CopyFolderDates and CopyFolderPermissions in one walk of the tree: each
// folder gets its dates and permissions once its contents are copied.
void CopyFolderContentsAndAttributes(const GPathName& source, const GPathName& destination, bool replaceExisting);
// Removes the items the masks select (".DS_Store" files always go); true when nothing stayed.
bool DeleteFolderContents(const GPathName& folder, int32_t deleteKinds, int32_t descendKinds);
// DeleteFolderContents, then the folder itself when it is empty. False when the path is no folder;
// a link to a folder is removed as the link.
bool DeleteFolder(const GPathName& folder, int32_t deleteKinds, int32_t descendKinds);

// Creates a new empty file (or folder) named after the template: its run of "X" becomes decimal
// digits. The run after "_X" is used when there is one; a name without any "X" gets "XXXXX" added.
// kErrNoUniqueName when no name is free.
void CreateUniqueFile(const GPathName& templatePath, GPathName& created, GFileType* type, bool setExtension);
void CreateUniqueFolder(const GPathName& templatePath, GPathName& created);

// Special folders by id (no path check): the path set for the id, else the computed one (cached).
// An id without a rule gives an empty path.
void SetSpecialFolder(int32_t id, const GPathName& path);
GPathName GetSpecialFolder(int32_t id);
void ClearSpecialFolders();
void GetDebugFolder(GPathName& path);  // no path check

}  // namespace GFileSystem
