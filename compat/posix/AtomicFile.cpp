// Implements the whole-or-nothing file writer over a hidden owner-only sibling.

#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "PosixIO.h"

namespace PosixIO {

namespace {

constexpr int kNameAttempts = 16;
constexpr size_t kNameTagLength = 16;

// The folder of a target; a bare name lies in the current folder, not at the root.
std::string FolderOf(const std::string& target)
{
    return target.find('/') == std::string::npos ? "." : ParentOf(target);
}

// The final mode: the replaced file's (its owner carried over where we may), or a new file's. The
// sibling's own owner is what it was given (a folder with the set-group-ID bit gives its group), so
// it is compared with the old file's, not the process's.
int GiveFinalModeAndOwner(int fd, const std::string& target, mode_t newFileMode)
{
    struct stat old {};
    if (stat(target.c_str(), &old) != 0) {
        if (errno != ENOENT)
            return errno;
        return fchmod(fd, newFileMode & ~CurrentUmask() & 07777) == 0 ? 0 : errno;
    }
    if (S_ISDIR(old.st_mode))
        return EISDIR;
    struct stat sibling {};
    if (fstat(fd, &sibling) != 0)
        return errno;
    mode_t mode = old.st_mode & 07777;
    if ((old.st_uid != sibling.st_uid || old.st_gid != sibling.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0)
        mode &= ~mode_t(S_IRWXG);
    return fchmod(fd, mode) == 0 ? 0 : errno;
}

}  // namespace

int AtomicFile::Open(const std::string& target, const Options& options)
{
    struct stat info {};
    if (!target.empty() && stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return EISDIR;
    return Create(target, options);
}

int AtomicFile::Create(const std::string& target, const Options& options)
{
    Discard();
    if (target.empty())
        return ENOENT;
    const std::string folder = FolderOf(target);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string temporary = JoinPath(folder, RandomHiddenName(options.stem, kNameTagLength, ".tmp"));
        const int fd = RetryInterrupted(
            [&] { return open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); });
        if (fd >= 0) {
            fd_ = fd;
            target_ = target;
            temporary_ = std::move(temporary);
            options_ = options;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int AtomicFile::Write(const void* bytes, size_t length)
{
    return fd_ < 0 ? EBADF : WriteAll(fd_, bytes, length);
}

int AtomicFile::Commit()
{
    if (fd_ < 0)
        return EBADF;
    int error = GiveFinalModeAndOwner(fd_, target_, options_.newFileMode);
    if (error == 0 && options_.sync && RetryInterrupted([&] { return fsync(fd_); }) == -1)
        error = errno;
    const int closed = CloseDescriptor(fd_);
    fd_ = -1;
    if (error == 0)
        error = closed;
    if (error == 0)
        error = options_.replace ? (rename(temporary_.c_str(), target_.c_str()) == 0 ? 0 : errno)
                                 : RenameNoReplace(temporary_, target_);
    if (error != 0) {
        Discard();
        return error;
    }
    temporary_.clear();
    folderSyncError_ = options_.sync ? SyncFolder(FolderOf(target_)) : 0;
    return 0;
}

void AtomicFile::Discard()
{
    if (fd_ >= 0)
        CloseDescriptor(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    temporary_.clear();
}

int WriteFileAtomically(const std::string& target, std::string_view bytes, const AtomicFile::Options& options)
{
    // The bytes are all here, so a folder in the target's place is found at the commit, which
    // looks at the target anyway.
    AtomicFile file;
    int error = file.Create(target, options);
    if (error == 0)
        error = file.Write(bytes.data(), bytes.size());
    return error != 0 ? error : file.Commit();
}

}  // namespace PosixIO
