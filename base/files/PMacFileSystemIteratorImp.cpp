// Implements this platform's folder listing: the catalogue is read in batches, whole, before the
// first item is yielded, and sub-iterators walk the folders that are entered.

#include "PMacFileSystemIteratorImp.h"

#include <cstring>
#include <vector>

#include "compat/macos/FileIteratorCompat.h"
#include "GFileSystem.h"
#include "PMacFolderWalk.h"

namespace {

constexpr ItemCount kBatchSize = 71;
constexpr FSCatalogInfoBitmap kListingInfo = kFSCatInfoNodeFlags | kFSCatInfoFinderInfo;  // 0x0802
constexpr uint16_t kInvisibleFlag = 0x4000;
constexpr uint16_t kAliasFlag = 0x8000;

// Read in host byte order, because the catalogue form keeps every field that way.
uint16_t FinderFlagsOf(const FSCatalogInfo& info)
{
    uint16_t flags = 0;
    std::memcpy(&flags, info.finderInfo + 8, sizeof flags);
    return flags;
}

bool NameIsInvisible(const HFSUniStr255& name)
{
    return name.length > 0 && name.unicode[0] == u'.';
}

// Catalogue batches, kept on the heap: 71 names alone take 36 KB.
struct Batch {
    std::vector<FSCatalogInfo> infos = std::vector<FSCatalogInfo>(kBatchSize);
    std::vector<FSRef> refs = std::vector<FSRef>(kBatchSize);
    std::vector<HFSUniStr255> names = std::vector<HFSUniStr255>(kBatchSize);
};

}  // namespace

PMacFileSystemIteratorImp::~PMacFileSystemIteratorImp()
{
    DropSubIterator();
}

bool PMacFileSystemIteratorImp::Open(const GPathName& folder, int32_t yieldMask, int32_t descendMask)
{
    PMacFileRefScope hold(folder);
    if (!GFileSystem::IsFolder(folder))
        return false;
    GPathName resolved;
    const GPathName& listed = GFileSystem::ResolveAlias(folder, resolved) ? resolved : folder;
    return OpenWithin(std::make_shared<PMacFolderWalk>(listed), listed, yieldMask, descendMask);
}

bool PMacFileSystemIteratorImp::OpenWithin(const std::shared_ptr<PMacFolderWalk>& walk, const GPathName& folder,
                                           int32_t yieldMask, int32_t descendMask)
{
    walk_ = walk;
    // Only a walk that enters folders can come back to one.
    if ((descendMask != 0 && !walk_->Enter(folder)) || !LoadEntries(folder)) {
        state_ = kStateEnd;
        return false;
    }
    state_ = kStateListing;
    yieldMask_ = yieldMask;
    descendMask_ = descendMask;
    return true;
}

bool PMacFileSystemIteratorImp::LoadEntries(const GPathName& folder)
{
    entries_.Clear();
    nextIndex_ = 0;
    listingError_ = 0;
    PMacFileRefScope hold(folder);
    FSIterator iterator = nullptr;
    OSErr result = FSOpenIterator(folder.GetFileRef(), kFSIterateFlat, &iterator);
    if (result != 0) {
        listingError_ = result;
        return false;
    }
    Batch batch;
    do {
        ItemCount count = 0;
        result = FSGetCatalogInfoBulk(iterator, kBatchSize, &count, nullptr, kListingInfo, batch.infos.data(),
                                      batch.refs.data(), nullptr, batch.names.data());
        if (result != 0 && result != errFSNoMoreItems)
            break;
        for (ItemCount i = 0; i < count; ++i) {
            const uint16_t flags = FinderFlagsOf(batch.infos[i]);
            entries_.Append(Entry{batch.refs[i], (batch.infos[i].nodeFlags & kFSNodeIsDirectoryMask) != 0,
                                  (flags & kInvisibleFlag) != 0 || NameIsInvisible(batch.names[i]),
                                  (flags & kAliasFlag) != 0});
        }
    } while (result == 0);
    FSCloseIterator(iterator);
    if (result != errFSNoMoreItems) {
        entries_.Clear();
        listingError_ = result;
        return false;
    }
    return true;
}

bool PMacFileSystemIteratorImp::Next(GPathName& item)
{
    for (;;) {
        bool yielded = false;
        switch (state_) {
        case kStateListing:
            yielded = NextFromListing(item);
            break;
        case kStateInside:
            yielded = NextFromSubIterator(item);
            break;
        case kStateAlias:
            yielded = NextFromAlias(item);
            break;
        default:
            return false;
        }
        if (yielded)
            return true;
    }
}

bool PMacFileSystemIteratorImp::NextFromListing(GPathName& item)
{
    if (nextIndex_ >= entries_.Count()) {
        state_ = kStateEnd;
        item.Clear();
        return false;
    }
    const Entry& entry = entries_[nextIndex_];
    PMacFileRefScope hold(item);
    item.SetFileRef(entry.ref, true);
    const bool yielded = HandleItem(item, entry.isFolder, entry.isInvisible, entry.isAlias);
    ++nextIndex_;
    return yielded;
}

bool PMacFileSystemIteratorImp::NextFromSubIterator(GPathName& item)
{
    if (subIterator_->Next(item)) {
        itemKind_ = subIterator_->itemKind_;
        return true;
    }
    item.Clear();
    subIterator_->MarkEnd();
    DropSubIterator();
    state_ = kStateListing;
    return false;
}

bool PMacFileSystemIteratorImp::NextFromAlias(GPathName& item)
{
    GPathName target;
    GFileSystem::ResolveAlias(pendingAlias_, target);
    pendingAlias_.Clear();
    if (!walk_->Holds(target)) {
        state_ = kStateListing;
        return false;
    }
    item = target;
    PMacFileRefScope hold(item);
    return HandleItem(item, GFileSystem::IsFolder(item), GFileSystem::IsInvisible(item), false);
}

bool PMacFileSystemIteratorImp::HandleItem(const GPathName& item, bool isFolder, bool isInvisible, bool isAlias)
{
    int32_t kind = GFileSystem::kKindFile;
    state_ = kStateListing;
    if (isFolder) {
        kind = GFileSystem::kKindFolder;
        if ((descendMask_ & kind) != 0 && Admits(descendMask_, isInvisible))
            EnterFolder(item);
    } else if (isAlias) {
        kind = GFileSystem::kKindAlias;
        if ((descendMask_ & kind) != 0 && Admits(descendMask_, isInvisible)) {
            pendingAlias_ = item;
            state_ = kStateAlias;
        }
    }
    if ((yieldMask_ & kind) == 0 || !Admits(yieldMask_, isInvisible))
        return false;
    itemKind_ = kind | (isInvisible ? GFileSystem::kKindInvisible : 0);
    return true;
}

void PMacFileSystemIteratorImp::EnterFolder(const GPathName& folder)
{
    auto* subIterator = new PMacFileSystemIteratorImp;
    DropSubIterator();
    subIterator_ = subIterator;
    ownsSubIterator_ = true;
    state_ = kStateInside;
    subIterator->OpenWithin(walk_, folder, yieldMask_, descendMask_);
}

void PMacFileSystemIteratorImp::DropSubIterator()
{
    if (ownsSubIterator_)
        delete subIterator_;
    subIterator_ = nullptr;
    ownsSubIterator_ = false;
}

bool PMacFileSystemIteratorImp::Admits(int32_t mask, bool isInvisible) const
{
    return !isInvisible || (mask & GFileSystem::kKindInvisible) != 0;
}
