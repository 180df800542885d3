// Implements the folder iterator over its platform half: the shared end iterator, stepping and
// comparison.

#include "GFileSystemIterator.h"

const GFileSystemIterator GFileSystemIterator::End;

GFileSystemIterator::GFileSystemIterator() = default;

GFileSystemIterator::GFileSystemIterator(const GPathName& folder, int32_t yieldMask, int32_t descendMask)
{
    if (!Open(folder, yieldMask, descendMask))
        return;
    item_ = new GPathName;
    ownsItem_ = true;
    itemHold_ = std::make_unique<PMacFileRefScope>(*item_);
    try {
        if (!Next(*item_))
            DropItem();
    } catch (...) {
        DropItem();
        throw;
    }
}

GFileSystemIterator::~GFileSystemIterator()
{
    MarkEnd();
    DropItem();
}

GFileSystemIterator& GFileSystemIterator::operator++()
{
    if (item_ != nullptr && !Next(*item_)) {
        DropItem();
        MarkEnd();
    }
    return *this;
}

bool GFileSystemIterator::operator==(const GFileSystemIterator& other) const
{
    if (item_ == nullptr || other.item_ == nullptr)
        return item_ == other.item_;
    return *item_ == *other.item_ && GetState() == other.GetState();
}

void GFileSystemIterator::DropItem()
{
    itemHold_.reset();
    if (ownsItem_)
        delete item_;
    item_ = nullptr;
    ownsItem_ = false;
}
