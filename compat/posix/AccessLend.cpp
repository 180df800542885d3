// Implements the lend of an owner's access: noted in the book in use before the mode changes, the
// mode changed through the item's own descriptor, and a noted lend given back only to the item of
// that identity while it still has the mode lent.

#include "AccessLend.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "PosixIO.h"

namespace PosixCopy {

namespace {

std::atomic<LendBook*> bookInUse{nullptr};

constexpr int64_t kNanosecondsPerSecond = 1000000000;

int64_t NanosecondsOf(const struct statx_timestamp& time)
{
    return int64_t(time.tv_sec) * kNanosecondsPerSecond + time.tv_nsec;
}

// The item's birth time; 0 where its file system keeps none: there only device and inode tell it.
int64_t BirthOf(int item)
{
    struct statx status {};
    if (statx(item, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BTIME, &status) != 0 ||
        (status.stx_mask & STATX_BTIME) == 0)
        return 0;
    return NanosecondsOf(status.stx_btime);
}

// The item's status-change time; 0 when it cannot be read.
int64_t ChangedOf(int item)
{
    struct stat status;
    return fstat(item, &status) == 0 ? int64_t(status.st_ctim.tv_sec) * kNanosecondsPerSecond + status.st_ctim.tv_nsec
                                     : 0;
}

// Where the item is now, as the kernel names it.
std::string PathOf(int item)
{
    char path[PATH_MAX];
    const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(item)).c_str(), path, sizeof path);
    return length > 0 && size_t(length) < sizeof path ? std::string(path, size_t(length)) : std::string();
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
    lend = Lend{std::string(), status.st_dev, status.st_ino, mode_t(status.st_mode & 07777),
                mode_t((status.st_mode | add) & 07777)};
    if (lend.lent == lend.mode)
        return 0;
    lend.birth = BirthOf(item);
    LendBook* book = bookInUse.load();
    if (book != nullptr) {
        lend.path = PathOf(item);
        if (int error = book->Lending(lend))
            return error;
    }
    const int error = PosixIO::ChangeModeOf(item, lend.lent);
    if (error != 0 && book != nullptr)
        book->GivenBack(lend);
    if (error == 0)
        lend.changed = ChangedOf(item);
    return error;
}

int GiveBack(int item, const Lend& lend)
{
    if (lend.lent == lend.mode)
        return 0;
    // A change while lent is hidden by the give-back's own status change: then none is vouched for.
    const bool untouched = lend.changed != 0 && ChangedOf(item) == lend.changed;
    const int error = PosixIO::ChangeModeOf(item, lend.mode);
    LendBook* book = bookInUse.load();
    if (error == 0 && book != nullptr) {
        Lend back = lend;
        back.changed = untouched ? ChangedOf(item) : 0;
        book->GivenBack(back);
    }
    return error;
}

GiveBackResult GiveBackNoted(const Lend& lend)
{
    const PosixIO::Descriptor item(open(lend.path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    // An item made since may be given the inode number of one removed, but is born later; where the
    // file system keeps no birth times, device and inode alone tell.
    struct stat status;
    if (lend.path.empty() || !item.IsOpen() || fstat(item.Get(), &status) != 0 || status.st_dev != lend.device ||
        status.st_ino != lend.inode || S_ISLNK(status.st_mode) ||
        (lend.birth != 0 && BirthOf(item.Get()) != lend.birth))
        return GiveBackResult::Gone;
    const mode_t now = status.st_mode & 07777;
    if (now == lend.mode)
        return GiveBackResult::WasBack;
    if (now != lend.lent)
        return GiveBackResult::Changed;
    return PosixIO::ChangeModeOf(item.Get(), lend.mode) == 0 ? GiveBackResult::GivenBack : GiveBackResult::Failed;
}

}  // namespace PosixCopy
