#pragma once

#include <cstdint>
#include <memory>

#include "PMacFileSystemIteratorImp.h"

// Walks the items of a folder (and, on request, the folders below it), yielding each chosen item
// as a path. Masks: 1 files, 2 folders, 4 aliases, 8 invisible items; the yield mask picks the
// items yielded (-1 all), the descend mask the folders entered (2) and aliases followed (4).
// No walk enters a folder twice or follows an alias out of the folder it was given.
class GFileSystemIterator : public PMacFileSystemIteratorImp {
public:
    GFileSystemIterator();  // an end iterator
    // kErrInvalidPath for a relative path; a path that is no folder gives an end iterator.
    GFileSystemIterator(const GPathName& folder, int32_t yieldMask, int32_t descendMask);
    ~GFileSystemIterator() override;

    GFileSystemIterator& operator++();
    // The current item; the same path object is rewritten at each step. It keeps the item's file
    // reference from the listing while it is current, so operations on it need no new lookup.
    GPathName& operator*() const { return *item_; }
    GPathName* operator->() const { return item_; }
    bool operator==(const GFileSystemIterator& other) const;
    bool operator!=(const GFileSystemIterator& other) const { return !(*this == other); }

    static const GFileSystemIterator End;

private:
    void DropItem();

    bool ownsItem_ = false;
    GPathName* item_ = nullptr;
    std::unique_ptr<PMacFileRefScope> itemHold_;
};
