// The status changes a move makes itself to items it later judges by their status-change times: the
// lend of an owner's access and its give-back, a copy put in its place, the unlinking of one name of
// a file of several. While a record is in use on the thread, each is noted as the item's status just
// before and just after, so that an item whose status is still the one such a change left it with
// counts as dated when it was before that change; anything else changes the time and is seen.

#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>

namespace PosixCopy {

// The record of this thread's own changes while it lives; where one is in use already (a move inside
// a move), that one stays in use and this adds nothing.
class OwnDatings {
public:
    OwnDatings();
    ~OwnDatings();
    OwnDatings(const OwnDatings&) = delete;
    OwnDatings& operator=(const OwnDatings&) = delete;

    struct Record;

private:
    std::unique_ptr<Record> record_;
};

// Notes a change this layer just made to the item open as `item` (path-only descriptors included),
// whose status just before was `before`; nothing without a record in use.
void NoteOwnChange(const struct stat& before, int item);

// The item's status-change time with the changes noted taken back: while its status-change time,
// modification time and size are the ones a noted change left it with, the time before that change.
int64_t ChangedBeforeOwn(const struct stat& status);

// Unlinks `name` in the open folder `folder`, looked at just before as `status`; where the item has
// other names, what the unlinking leaves them with is noted. 0, or the error number.
int UnlinkNoting(int folder, const char* name, const struct stat& status);

}  // namespace PosixCopy
