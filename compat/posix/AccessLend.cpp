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
    LendBook* book = bookInUse.load();
    if (book != nullptr) {
        lend.path = PathOf(item);
        if (int error = book->Lending(lend))
            return error;
    }
    const int error = PosixIO::ChangeModeOf(item, lend.lent);
    if (error != 0 && book != nullptr)
        book->GivenBack(lend);
    return error;
}

int GiveBack(int item, const Lend& lend)
{
    if (lend.lent == lend.mode)
        return 0;
    const int error = PosixIO::ChangeModeOf(item, lend.mode);
    LendBook* book = bookInUse.load();
    if (error == 0 && book != nullptr)
        book->GivenBack(lend);
    return error;
}

GiveBackResult GiveBackNoted(const Lend& lend)
{
    const PosixIO::Descriptor item(open(lend.path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (lend.path.empty() || !item.IsOpen() || fstat(item.Get(), &status) != 0 || status.st_dev != lend.device ||
        status.st_ino != lend.inode || S_ISLNK(status.st_mode))
        return GiveBackResult::Gone;
    const mode_t now = status.st_mode & 07777;
    if (now == lend.mode)
        return GiveBackResult::WasBack;
    if (now != lend.lent)
        return GiveBackResult::Changed;
    return PosixIO::ChangeModeOf(item.Get(), lend.mode) == 0 ? GiveBackResult::GivenBack : GiveBackResult::Failed;
}

}  // namespace PosixCopy
