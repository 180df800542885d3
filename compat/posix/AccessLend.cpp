// Implements the lend of an owner's access: noted in the book in use, with the item's path and
// identity, before the mode changes; the mode changed through the item's own descriptor; and a
// noted lend given back only to the item of that identity while it still has the mode lent.

#include "AccessLend.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "OwnDatings.h"
#include "PosixIO.h"

namespace PosixCopy {

namespace {

std::atomic<LendBook*> bookInUse{nullptr};

constexpr int64_t kNanosecondsPerSecond = 1000000000;

// The item's status-change time; 0 when it cannot be read.
int64_t ChangedOf(int item)
{
    struct stat status;
    return fstat(item, &status) == 0 ? int64_t(status.st_ctim.tv_sec) * kNanosecondsPerSecond + status.st_ctim.tv_nsec
                                     : 0;
}

// Where the item is now, as the kernel names it: 0, or the error number (ENAMETOOLONG for a path
// longer than the kernel names).
int PathOf(int item, std::string& path)
{
    char name[PATH_MAX];
    const ssize_t length = readlink(PosixIO::SelfPath(item).c_str(), name, sizeof name);
    if (length <= 0)
        return length < 0 ? errno : ENOENT;
    if (size_t(length) >= sizeof name)
        return ENAMETOOLONG;
    path.assign(name, size_t(length));
    return 0;
}

// Whether two identities that differ tell two items apart: both known, and kept alike (a note
// written before handles were kept has none, so it cannot be told from the item it was).
bool TellsApart(const ItemIdentity& noted, const ItemIdentity& now)
{
    return noted.Known() && now.Known() && noted.handle.empty() == now.handle.empty() &&
           (noted.birth == 0) == (now.birth == 0);
}

// The one rule of every give-back: the item's own mode back only while it still has the mode lent,
// looked at on its descriptor just before the change; any other mode is its owner's and stays.
GiveBackResult GiveBackWhileLent(int item, const Lend& lend)
{
    struct stat status;
    if (fstat(item, &status) != 0)
        return GiveBackResult::Failed;
    const mode_t mode = status.st_mode & 07777;
    if (mode == lend.mode)
        return GiveBackResult::WasBack;
    if (mode != lend.lent)
        return GiveBackResult::Changed;
    if (PosixIO::ChangeModeOf(item, lend.mode) != 0)
        return GiveBackResult::Failed;
    NoteOwnChange(status, item);
    return GiveBackResult::GivenBack;
}

}  // namespace

LendBookInUse::LendBookInUse(LendBook& book)
{
    bookInUse.store(&book);
}

LendBookInUse::~LendBookInUse()
{
    bookInUse.store(nullptr);
}

int LendAccess(int item, mode_t add, Lend& lend)
{
    struct stat status;
    if (fstat(item, &status) != 0)
        return errno;
    lend = Lend();
    lend.device = status.st_dev;
    lend.inode = status.st_ino;
    lend.mode = mode_t(status.st_mode & 07777);
    lend.lent = mode_t((status.st_mode | add) & 07777);
    if (lend.lent == lend.mode)
        return 0;
    // Without a birth time or handle the note names an item no later run gives anything back to.
    ItemIdentity identity;
    if (IdentityOf(item, identity) == 0 && identity.device == lend.device && identity.inode == lend.inode) {
        lend.birth = identity.birth;
        lend.handle = identity.handle;
    }
    LendBook* book = bookInUse.load();
    if (book != nullptr) {
        // A lend whose note would name no place is not made.
        if (int error = PathOf(item, lend.path))
            return error;
        if (int error = book->Lending(lend))
            return error;
    }
    // What the change finds is what the change dates (the book's note may have taken a while).
    struct stat before;
    const bool looked = fstat(item, &before) == 0;
    const int error = PosixIO::ChangeModeOf(item, lend.lent);
    if (error != 0 && book != nullptr)
        book->GivenBack(lend);
    if (error == 0) {
        lend.changed = ChangedOf(item);
        if (looked)
            NoteOwnChange(before, item);
    }
    return error;
}

GiveBackResult GiveBack(int item, const Lend& lend)
{
    if (lend.lent == lend.mode)
        return GiveBackResult::WasBack;
    // A change while lent is hidden by the give-back's own status change: then none is vouched for.
    const bool untouched = lend.changed != 0 && ChangedOf(item) == lend.changed;
    const GiveBackResult result = GiveBackWhileLent(item, lend);
    LendBook* book = bookInUse.load();
    if (IsBack(result) && book != nullptr) {
        Lend back = lend;
        back.changed = untouched ? ChangedOf(item) : 0;
        book->GivenBack(back);
    }
    return result;
}

GiveBackResult GiveBackNoted(const Lend& lend)
{
    if (lend.path.empty())
        return GiveBackResult::Gone;
    const PosixIO::Descriptor item(open(lend.path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (!item.IsOpen() || fstat(item.Get(), &status) != 0 || S_ISLNK(status.st_mode))
        return GiveBackResult::Gone;
    // Device and inode are handed out again at once, and birth time within one tick of the clock:
    // the item is the one lent only by its whole identity.
    const ItemIdentity noted = lend.Identity();
    ItemIdentity now;
    if (IdentityOf(item.Get(), now) != 0 || !SameItem(noted, now)) {
        const bool sameNumbers = status.st_dev == lend.device && status.st_ino == lend.inode;
        return sameNumbers && !TellsApart(noted, now) ? GiveBackResult::Unknown : GiveBackResult::Gone;
    }
    return GiveBackWhileLent(item.Get(), lend);
}

}  // namespace PosixCopy
