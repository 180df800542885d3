#include "base/messages/GException.h"
#include "base/messages/GExceptionContext.h"
#include "GFileSystem.h"
#include "GFileSystemIterator.h"
#include "GPathName.h"
#include "PMacFileSystem.h"
#include "PMacFolderTree.h"
#include "PMacFolderWalk.h"

// The folder walks of the file-system utilities. Items come with the kinds their listing gave
// them, so a walk never asks twice what an item is, and never follows a link.

namespace {

using namespace GFileSystem;

const char kDesktopServicesStore[] = ".DS_Store";

// An item of a listing: the iterator's path (with its file reference) and its kind.
struct ListedItem {
    const GPathName& path;
    int32_t kind;  // kKindFile, kKindFolder or kKindAlias, with kKindInvisible

    bool Is(int32_t bit) const { return (kind & bit) != 0; }
};

// Throws the platform's error of a listing that failed, under the folder's context.
void ThrowIfUnlisted(const GFileSystemIterator& iterator, const GPathName& folder)
{
    if (const int16_t error = iterator.GetListingError()) {
        GExceptionContextScope context(folder.GetText());
        PMacThrowIfError(error);
    }
}

// Calls visit(item) for every item directly in the folder, in listing order.
template <class Visit>
void ForEachItem(const GPathName& folder, Visit visit)
{
    GFileSystemIterator iterator(folder, kKindAll, 0);
    ThrowIfUnlisted(iterator, folder);
    for (; iterator != GFileSystemIterator::End; ++iterator)
        visit(ListedItem{*iterator, iterator.GetItemKind()});
}

GPathName Joined(const GPathName& folder, const GPathName& item)
{
    GPathName joined(folder);
    joined.AppendText(item.GetName());
    return joined;
}

// A symbolic link, as opposed to a Finder alias file (which is copied and dated as a file).
bool IsSymbolicLink(const ListedItem& item)
{
    return item.Is(kKindAlias) && PMacFileSystem::IsAlias(item.path);
}

// ---- Copying ----

void CopyContents(PMacFolderWalk& walk, const GPathName& source, const GPathName& destination, bool replaceExisting);

void CopyItem(PMacFolderWalk& walk, const ListedItem& item, const GPathName& destination, bool replaceExisting)
{
    if (item.Is(kKindFolder)) {
        if (!walk.Enter(item.path))
            return;  // entered before: a loop, or the copy's own destination
        const GPathName target = Joined(destination, item.path);
        const bool made = PMacFileSystem::CreateCopyFolder(target);
        walk.Enter(target);
        walk.Enter(destination);
        PMacFileSystem::CopyFinderFlags(item.path, target, PMacFileSystem::kCopiedFinderFlags);
        CopyContents(walk, item.path, target, replaceExisting);
        if (made)
            PMacFileSystem::GiveCopiedFolderMode(item.path, target);
        return;
    }
    try {
        if (IsSymbolicLink(item)) {
            PMacFileSystem::CopyFile(item.path, Joined(destination, item.path), replaceExisting, false);
        } else {
            GPathName copied;
            PMacFileSystem::CopyFileToFolder(item.path, destination, copied, replaceExisting, true);
        }
    } catch (const GException& exception) {
        if (exception.GetCode() != kErrDuplicateName)
            throw;
    }
}

void CopyContents(PMacFolderWalk& walk, const GPathName& source, const GPathName& destination, bool replaceExisting)
{
    PMacFileRefScope holdDestination(destination);  // looked up once for all its items
    ForEachItem(source, [&](const ListedItem& item) { CopyItem(walk, item, destination, replaceExisting); });
}

// The walk behind CopyFolderDates and CopyFolderPermissions: calls copy(item, target) for every
// item below the source, a folder only after its contents. Links are skipped, because they have
// no dates or permissions of their own to copy here.
void CopyTreeAttributes(PMacFolderWalk& walk, const GPathName& source, const GPathName& destination,
                        void (*copy)(const GPathName&, const GPathName&))
{
    ForEachItem(source, [&](const ListedItem& item) {
        const GPathName target = Joined(destination, item.path);
        if (item.Is(kKindFolder)) {
            if (!walk.Enter(item.path))
                return;
            CopyTreeAttributes(walk, item.path, target, copy);
            copy(item.path, target);
        } else if (!IsSymbolicLink(item)) {
            copy(item.path, target);
        }
    });
}

void CopyTreeAttributes(const GPathName& source, const GPathName& destination,
                        void (*copy)(const GPathName&, const GPathName&))
{
    CheckPath(source);
    CheckPath(destination);
    PMacFolderWalk walk(source);
    walk.Enter(source);
    CopyTreeAttributes(walk, source, destination, copy);
}

// The path-based copy of a subtree the descriptor walk hands over, with its dates and permissions
// when they are asked for.
void CopyByPath(PMacFolderWalk& walk, const GPathName& source, const GPathName& destination, bool replaceExisting,
                bool folderAttributes)
{
    CopyContents(walk, source, destination, replaceExisting);
    if (folderAttributes) {
        CopyTreeAttributes(source, destination, CopyDates);
        CopyTreeAttributes(source, destination, CopyPermissions);
    }
}

void CopyFolder(const GPathName& source, const GPathName& destination, bool replaceExisting, bool folderAttributes)
{
    CheckPath(source);
    CheckPath(destination);
    PMacFolderWalk walk(source);
    walk.Enter(source);
    walk.Enter(destination);
    if (!PMacFolderTree::CopyContents(walk, source, destination, replaceExisting, folderAttributes, CopyByPath))
        CopyByPath(walk, source, destination, replaceExisting, folderAttributes);
}

// ---- Deleting ----

// Whether the masks select every item and enter every folder (what the descriptor walk does).
bool DeletesEverything(int32_t deleteKinds, int32_t descendKinds)
{
    const int32_t everyKind = kKindFile | kKindFolder | kKindAlias | kKindInvisible;
    const int32_t everyFolder = kKindFolder | kKindInvisible;
    return (deleteKinds & everyKind) == everyKind && (descendKinds & everyFolder) == everyFolder;
}

bool Allows(int32_t mask, const ListedItem& item, int32_t kind)
{
    return (mask & kind) != 0 && (!item.Is(kKindInvisible) || (mask & kKindInvisible) != 0);
}

bool IsEmptyFolder(const GPathName& folder)
{
    GFileSystemIterator iterator(folder, kKindAll, 0);
    ThrowIfUnlisted(iterator, folder);
    return iterator == GFileSystemIterator::End;
}

bool DeleteContents(PMacFolderWalk& walk, const GPathName& folder, int32_t deleteKinds, int32_t descendKinds);

// Whether the item is gone.
bool DeleteItem(PMacFolderWalk& walk, const ListedItem& item, int32_t deleteKinds, int32_t descendKinds)
{
    if (!item.Is(kKindFolder)) {
        const int32_t kind = item.Is(kKindAlias) ? kKindAlias : kKindFile;
        const bool always = item.path.GetName() == GString(kDesktopServicesStore);
        if (!always && !Allows(deleteKinds, item, kind))
            return false;
        PMacFileSystem::DeleteFileObject(item.path);  // a link goes as itself
        return true;
    }
    if ((descendKinds & kKindFolder) != 0) {
        if (!Allows(descendKinds, item, kKindFolder) || !walk.Enter(item.path))
            return false;
        const bool emptied = DeleteContents(walk, item.path, deleteKinds, descendKinds);
        if (!emptied || !Allows(deleteKinds, item, kKindFolder))
            return false;
    } else if (!Allows(deleteKinds, item, kKindFolder) || !IsEmptyFolder(item.path)) {
        return false;
    }
    PMacFileSystem::DeleteEmptyFolder(item.path);
    return true;
}

// The listing is read whole before the first item is handled, so removals do not disturb it.
bool DeleteContents(PMacFolderWalk& walk, const GPathName& folder, int32_t deleteKinds, int32_t descendKinds)
{
    bool allRemoved = true;
    ForEachItem(folder, [&](const ListedItem& item) {
        if (!DeleteItem(walk, item, deleteKinds, descendKinds))
            allRemoved = false;
    });
    return allRemoved;
}

}  // namespace

namespace GFileSystem {

void CopyFolderContents(const GPathName& source, const GPathName& destination, bool replaceExisting)
{
    CopyFolder(source, destination, replaceExisting, false);
}

void CopyFolderContentsAndAttributes(const GPathName& source, const GPathName& destination, bool replaceExisting)
{
    CopyFolder(source, destination, replaceExisting, true);
}

void CopyFolderDates(const GPathName& source, const GPathName& destination)
{
    CopyTreeAttributes(source, destination, CopyDates);
}

void CopyFolderPermissions(const GPathName& source, const GPathName& destination)
{
    CopyTreeAttributes(source, destination, CopyPermissions);
}

bool DeleteFolderContents(const GPathName& folder, int32_t deleteKinds, int32_t descendKinds)
{
    CheckPath(folder);
    PMacFolderWalk walk(folder);
    walk.Enter(folder);
    bool allRemoved = true;
    if (DeletesEverything(deleteKinds, descendKinds) && PMacFolderTree::DeleteContents(walk, folder, allRemoved))
        return allRemoved;
    return DeleteContents(walk, folder, deleteKinds, descendKinds);
}

bool DeleteFolder(const GPathName& folder, int32_t deleteKinds, int32_t descendKinds)
{
    CheckPath(folder);
    if (!PMacFileSystem::IsFolder(folder))
        return false;
    if (!PMacFileSystem::IsAlias(folder) && !DeleteFolderContents(folder, deleteKinds, descendKinds))
        return true;
    PMacFileSystem::DeleteEmptyFolder(folder);  // a link to a folder goes as itself
    return true;
}

}  // namespace GFileSystem
