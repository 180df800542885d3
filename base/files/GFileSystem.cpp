// Implements the generic entries of the file-system utilities. Each one refuses a relative or
// empty path and hands the rest to the platform half; the Try forms answer false instead of
// throwing.

#include "GFileSystem.h"

#include "base/messages/GDateTime.h"
#include "base/messages/GException.h"
#include "GPathName.h"
#include "PMacFileSystem.h"
#include "PMacFileSystemFolders.h"
#include "PMacFolderTree.h"

namespace {

bool IsUsable(const GPathName& path)
{
    return !path.IsRelative();
}

}  // namespace

namespace GFileSystem {

void CheckPath(const GPathName& path)
{
    if (!IsUsable(path))
        throw GSimpleException(kErrInvalidPath);
}

bool IsFolder(const GPathName& path)
{
    CheckPath(path);
    return PMacFileSystem::IsFolder(path);
}

bool IsFile(const GPathName& path)
{
    CheckPath(path);
    return PMacFileSystem::IsFile(path);
}

bool IsInvisible(const GPathName& path)
{
    CheckPath(path);
    return PMacFileSystem::IsInvisible(path);
}

bool IsAlias(const GPathName& path)
{
    CheckPath(path);
    return PMacFileSystem::IsAlias(path);
}

bool ResolveAlias(const GPathName& path, GPathName& resolved)
{
    CheckPath(path);
    return PMacFileSystem::ResolveAlias(path, resolved);
}

bool IsFileInUse(const GPathName& path)
{
    CheckPath(path);
    return PMacFileSystem::IsFileInUse(path);
}

bool CreateFile(const GPathName& path)
{
    CheckPath(path);
    return PMacFileSystem::CreateFile(path);
}

bool CreateFileWithType(GPathName& path, GFileType* type, bool setExtension)
{
    CheckPath(path);
    return PMacFileSystem::CreateFileWithType(path, type, setExtension);
}

bool CreateFolder(const GPathName& path)
{
    CheckPath(path);
    return PMacFileSystem::CreateFolder(path);
}

bool CreateCopyFolder(const GPathName& path)
{
    CheckPath(path);
    return PMacFileSystem::CreateCopyFolder(path);
}

bool DeleteFile(const GPathName& path)
{
    CheckPath(path);
    return PMacFileSystem::DeleteFile(path);
}

void SetLocked(const GPathName& path, bool locked)
{
    CheckPath(path);
    PMacFileSystem::SetLocked(path, locked);
}

void GetCreationDate(const GPathName& path, GDateTime& date)
{
    CheckPath(path);
    PMacFileSystem::GetCreationDate(path, date);
}

void SetCreationDate(const GPathName& path, const GDateTime& date)
{
    CheckPath(path);
    PMacFileSystem::SetCreationDate(path, date);
}

void GetModificationDate(const GPathName& path, GDateTime& date)
{
    CheckPath(path);
    PMacFileSystem::GetModificationDate(path, date);
}

void SetModificationDate(const GPathName& path, const GDateTime& date)
{
    CheckPath(path);
    PMacFileSystem::SetModificationDate(path, date);
}

void CopyDates(const GPathName& source, const GPathName& destination)
{
    PMacFileRefScope holdSource(source);  // each item is looked up once for its two dates
    PMacFileRefScope holdDestination(destination);
    GDateTime date;
    GetCreationDate(source, date);
    SetCreationDate(destination, date);
    // The kernel's times whole, to the nanosecond, rather than through a date of whole seconds.
    CheckPath(source);
    CheckPath(destination);
    PMacFileSystem::CopyKernelTimes(source, destination);
}

void CopyPermissions(const GPathName& source, const GPathName& destination)
{
    CheckPath(source);
    CheckPath(destination);
    PMacFileSystem::CopyPermissions(source, destination);
}

void CopyPermissionsNoFollow(const GPathName& source, const GPathName& destination)
{
    CheckPath(source);
    CheckPath(destination);
    PMacFileSystem::CopyPermissionsNoFollow(source, destination);
}

void CopyFile(const GPathName& source, const GPathName& destination, bool replaceExisting, bool resolveAliases)
{
    CheckPath(source);
    CheckPath(destination);
    PMacFileSystem::CopyFile(source, destination, replaceExisting, resolveAliases);
}

void CopyFileWithAttributes(const GPathName& source, const GPathName& destination, bool replaceExisting)
{
    CheckPath(source);
    CheckPath(destination);
    if (PMacFolderTree::CopyFile(source, destination))
        return;
    PMacFileSystem::CopyFile(source, destination, replaceExisting, false);
    CopyDates(source, destination);
    CopyPermissions(source, destination);
}

bool FileExists(const GPathName& path)
{
    if (!IsUsable(path))
        return false;
    try {
        return IsFile(path);
    } catch (const GException&) {
        return false;
    }
}

bool TryDeleteFile(const GPathName& path)
{
    if (!IsUsable(path))
        return false;
    try {
        DeleteFile(path);
        return true;
    } catch (const GException&) {
        return false;
    }
}

bool TryDeleteFolder(const GPathName& folder, int32_t deleteKinds, int32_t descendKinds)
{
    if (!IsUsable(folder))
        return false;
    try {
        DeleteFolder(folder, deleteKinds, descendKinds);
        return true;
    } catch (const GException&) {
        return false;
    }
}

void GetDebugFolder(GPathName& path)
{
    PMacFileSystem::GetDebugFolder(path);
}

}  // namespace GFileSystem
