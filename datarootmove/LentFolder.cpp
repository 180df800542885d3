// Implements the folders the move's checks walk, lending their owner the access it lacks.
#include "LentFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace {

bool lacks(int fd, int access)
{
    return ::faccessat(fd, "", access, AT_EACCESS | AT_EMPTY_PATH) != 0;
}

}  // namespace

LentFolder::LentFolder(int parent, const char* name, const struct stat& status)
{
    PosixIO::Descriptor plain(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const int plainError = plain.IsOpen() ? 0 : errno;
    if (plain.IsOpen() && !lacks(plain.Get(), X_OK)) {
        searchable_ = true;
        take(std::move(plain), status, 0);
        return;
    }
    item_.Reset(::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat found;
    const bool same = item_.IsOpen() && ::fstat(item_.Get(), &found) == 0 && found.st_dev == status.st_dev &&
                      found.st_ino == status.st_ino;
    const mode_t missing =
        same ? (lacks(item_.Get(), R_OK) ? S_IRUSR : 0) | (lacks(item_.Get(), X_OK) ? S_IXUSR : 0) : 0;
    // One that is not the owner's to lend is opened as far as it can be.
    if (missing == 0 || status.st_uid != ::geteuid() || PosixCopy::LendAccess(item_.Get(), missing, lend_) != 0 ||
        lend_.lent == lend_.mode) {
        lend_ = PosixCopy::Lend();
        item_.Reset(-1);
        take(std::move(plain), status, plainError);
        return;
    }
    PosixIO::Descriptor lent(::open(PosixIO::SelfPath(item_.Get()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int lentError = lent.IsOpen() ? 0 : errno;
    take(std::move(lent), status, lentError);
    searchable_ = folder_ != nullptr;
    if ((missing & S_IXUSR) == 0 || folder_ == nullptr)
        giveBack();
}

LentFolder::~LentFolder()
{
    if (folder_ != nullptr)
        ::closedir(folder_);
    giveBack();
}

void LentFolder::take(PosixIO::Descriptor fd, const struct stat& status, int openError)
{
    struct stat opened;
    if (!fd.IsOpen()) {
        error_ = openError;
        return;
    }
    if (::fstat(fd.Get(), &opened) != 0 || opened.st_dev != status.st_dev || opened.st_ino != status.st_ino) {
        error_ = ESTALE;
        return;
    }
    folder_ = ::fdopendir(fd.Get());
    if (folder_ == nullptr)
        error_ = errno;
    else
        fd.Release();
}

void LentFolder::giveBack()
{
    if (lend_.lent != lend_.mode)
        PosixCopy::GiveBack(item_.Get(), lend_);
    lend_ = PosixCopy::Lend();
    item_.Reset(-1);
}
