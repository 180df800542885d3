#pragma once

#include <cstdint>
#include <memory>

#include "compat/macos/FileRefCompat.h"
#include "base/core/GNonCopyable.h"
#include "GPathName.h"
#include "base/core/GTable.h"

class PMacFolderWalk;

// The macOS half of folder iteration: one folder's listing read whole from the catalogue, and a
// sub-iterator for the folder it has entered.
class PMacFileSystemIteratorImp : private GNonCopyable {
public:
    // One item of a listing.
    struct Entry {
        FSRef ref;
        bool isFolder;
        bool isInvisible;
        bool isAlias;
    };

    enum : int32_t { kStateListing = 0, kStateInside = 1, kStateAlias = 2, kStateEnd = 3 };

    virtual ~PMacFileSystemIteratorImp();

    void MarkEnd() { state_ = kStateEnd; }
    int32_t GetState() const { return state_; }
    // The kind bits (1 file, 2 folder, 4 alias, 8 invisible) of the item yielded last.
    int32_t GetItemKind() const { return itemKind_; }
    // The platform's result when this iterator's own folder could not be listed to its end; else 0.
    int16_t GetListingError() const { return listingError_; }

protected:
    PMacFileSystemIteratorImp() = default;

    bool Open(const GPathName& folder, int32_t yieldMask, int32_t descendMask);
    bool Next(GPathName& item);  // false when nothing is left (the item is then empty)

private:
    bool OpenWithin(const std::shared_ptr<PMacFolderWalk>& walk, const GPathName& folder, int32_t yieldMask,
                    int32_t descendMask);
    bool LoadEntries(const GPathName& folder);
    bool NextFromListing(GPathName& item);
    bool NextFromSubIterator(GPathName& item);
    bool NextFromAlias(GPathName& item);
    bool HandleItem(const GPathName& item, bool isFolder, bool isInvisible, bool isAlias);
    void EnterFolder(const GPathName& folder);
    void DropSubIterator();
    bool Admits(int32_t mask, bool isInvisible) const;

    int32_t state_ = kStateEnd;
    int32_t yieldMask_ = 0;
    int32_t descendMask_ = 0;
    GPathName pendingAlias_;
    bool ownsSubIterator_ = false;
    PMacFileSystemIteratorImp* subIterator_ = nullptr;
    GTable<Entry> entries_;
    int32_t nextIndex_ = 0;
    int32_t itemKind_ = 0;
    int16_t listingError_ = 0;
    std::shared_ptr<PMacFolderWalk> walk_;  // shared with the sub-iterators
};
