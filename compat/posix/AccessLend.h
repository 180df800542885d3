// Lends an item's owner the access it needs to open the item, and gives it back. While a lend book
// is in use, every lend is kept in it before the mode changes and taken out once the mode is back,
// so that a process killed in between leaves a note of what to give back, and a later run gives it
// back to the very item lent, and only while it still has the mode lent.

#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "ItemIdentity.h"

namespace PosixCopy {

// One lend: the item (its path when lent, for the note; its identity decides), its own mode, and
// the mode it has while lent.
struct Lend {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    mode_t lent = 0;
    int64_t birth = 0;  // the item's birth time in nanoseconds; 0 where the file system keeps none
    // The item's status-change time in nanoseconds once this process last changed its mode: after
    // the lend, then after the give-back; 0 on a give-back when something else changed the item
    // while it was lent.
    int64_t changed = 0;
    std::string handle;  // the item's file handle; empty where the file system gives none

    // The item's identity as it was when lent.
    ItemIdentity Identity() const { return ItemIdentity{device, inode, birth, handle}; }
};

// Where lends are noted before they are made.
class LendBook {
public:
    virtual ~LendBook() = default;
    // 0 once the lend is kept where a later run finds it, or the error number: then nothing is lent.
    virtual int Lending(const Lend& lend) = 0;
    // The lend was given back (`changed` as it is after the give-back).
    virtual void GivenBack(const Lend& lend) = 0;
};

// The book every lend of this process goes into while this lives (one at a time).
class LendBookInUse {
public:
    explicit LendBookInUse(LendBook& book);
    ~LendBookInUse();
    LendBookInUse(const LendBookInUse&) = delete;
    LendBookInUse& operator=(const LendBookInUse&) = delete;
};

// Lends the owner the access bits `add` to the item open as descriptor `item` (path-only ones
// included; not a link): noted in the book in use first, with the item's path and identity. 0 with
// `lend.lent` equal to `lend.mode` when nothing needed lending; the error number when nothing was
// lent (ENAMETOOLONG for an item whose path the kernel cannot name while a book is in use: a lend
// that cannot be noted is not made).
int LendAccess(int item, mode_t add, Lend& lend);
// What giving back a lend found.
enum class GiveBackResult {
    GivenBack,  // the item had the mode lent, and has its own again
    WasBack,    // the item already had its own mode
    Gone,       // no item there is the one lent
    Unknown,    // no identity tells whether the item there is the one lent: nothing is given back
    Changed,    // the item's mode is neither: someone changed it since, and it stays
    Failed,     // the mode could not be changed
};
// Gives a lend made by this process back through the same descriptor: only while the item still
// has the mode lent (looked at just before the change), and then takes it out of the book. Any
// other mode is the owner's change and stays (Changed, and the lend stays in the book); the
// caller names what was not given back.
GiveBackResult GiveBack(int item, const Lend& lend);
// Whether the item has its own mode again (or never lost it).
inline bool IsBack(GiveBackResult result)
{
    return result == GiveBackResult::GivenBack || result == GiveBackResult::WasBack;
}
// Gives back a lend noted by a process that ended before it could: the item the path names, when
// it is still the item lent by its identity (device, inode, birth time and file handle) and still
// has the mode lent.
GiveBackResult GiveBackNoted(const Lend& lend);

}  // namespace PosixCopy
