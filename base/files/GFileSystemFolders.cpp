#include <string>
#include <vector>

#include "GException.h"
#include "GExceptionContext.h"
#include "GFileSystem.h"
#include "GFileSystemIterator.h"
#include "GPathName.h"
#include "PMacFileSystem.h"
#include "PMacFolderWalk.h"

// The folder walks of the file-system utilities. Items come with the kinds their listing gave
// them, so a walk never asks twice what an item is, and never follows a link.

namespace {

using namespace GFileSystem;

constexpr int32_t kNameExists = 40015;
const char kDesktopServicesStore[] = ".DS_Store";

struct Item {
    GPathName path;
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
        visit(Item{*iterator, iterator.GetItemKind()});
}

// Every item directly in the folder, taken before any is changed.
std::vector<Item> ListItems(const GPathName& folder)
{
    std::vector<Item> items;
    ForEachItem(folder, [&items](const Item& item) { items.push_back(item); });
    return items;
}

GPathName Joined(const GPathName& folder, const GPathName& item)
{
    GPathName joined(folder);
    joined.AppendText(item.GetName());
    return joined;
}

bool IsSymbolicLink(const GPathName& path)
{
    GPathName text;
    PMacFileSystem::ReadSymbolicLink(path, text);
    return !text.IsEmpty();
}

// ---- Copying ----

void CopyContents(PMacFolderWalk& walk, const GPathName& source, const GPathName& destination, bool replaceExisting);

void CopyItem(PMacFolderWalk& walk, const Item& item, const GPathName& destination, bool replaceExisting)
{
    const GPathName target = Joined(destination, item.path);
    if (item.Is(kKindFolder)) {
        if (!walk.Enter(item.path))
            return;  // entered before: a loop, or the copy's own destination
        PMacFileSystem::CreateFolder(target);
        walk.Enter(target);
        walk.Enter(destination);
        PMacFileSystem::CopyFinderFlags(item.path, target, PMacFileSystem::kCopiedFinderFlags);
        CopyContents(walk, item.path, target, replaceExisting);
        return;
    }
    try {
        if (item.Is(kKindAlias) && IsSymbolicLink(item.path)) {
            PMacFileSystem::CopyFile(item.path, target, replaceExisting, false);
        } else {
            GPathName copied;
            PMacFileSystem::CopyFileToFolder(item.path, destination, copied, replaceExisting, true);
        }
    } catch (const GException& exception) {
        if (exception.GetCode() != kNameExists)
            throw;
    }
}

void CopyContents(PMacFolderWalk& walk, const GPathName& source, const GPathName& destination, bool replaceExisting)
{
    ForEachItem(source, [&](const Item& item) { CopyItem(walk, item, destination, replaceExisting); });
}

// The walk of CopyFolderDates and CopyFolderPermissions: copy(item, target) for every item below
// the source, a folder's after its contents'. Links keep nothing of their own here and are skipped.
void CopyTreeAttributes(PMacFolderWalk& walk, const GPathName& source, const GPathName& destination,
                        void (*copy)(const GPathName&, const GPathName&))
{
    ForEachItem(source, [&](const Item& item) {
        const GPathName target = Joined(destination, item.path);
        if (item.Is(kKindFolder)) {
            if (!walk.Enter(item.path))
                return;
            CopyTreeAttributes(walk, item.path, target, copy);
            copy(item.path, target);
        } else if (!item.Is(kKindAlias) || !IsSymbolicLink(item.path)) {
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

// ---- Deleting ----

bool Allows(int32_t mask, const Item& item, int32_t kind)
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
bool DeleteItem(PMacFolderWalk& walk, const Item& item, int32_t deleteKinds, int32_t descendKinds)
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

bool DeleteContents(PMacFolderWalk& walk, const GPathName& folder, int32_t deleteKinds, int32_t descendKinds)
{
    bool allRemoved = true;
    for (const Item& item : ListItems(folder)) {
        if (!DeleteItem(walk, item, deleteKinds, descendKinds))
            allRemoved = false;
    }
    return allRemoved;
}

}  // namespace

namespace GFileSystem {

void CopyFolderContents(const GPathName& source, const GPathName& destination, bool replaceExisting)
{
    CheckPath(source);
    CheckPath(destination);
    PMacFolderWalk walk(source);
    walk.Enter(source);
    walk.Enter(destination);
    CopyContents(walk, source, destination, replaceExisting);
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
