// Implements the whole-or-nothing file writer over a hidden owner-only sibling.

#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "ItemCopy.h"
#include "PosixIO.h"
#include "ReplacementMetadata.h"

namespace PosixIO {

namespace {

constexpr int kNameAttempts = 16;
constexpr size_t kNameTagLength = 16;

// The folder of a target; a bare name lies in the current folder, not at the root.
std::string FolderOf(const std::string& target)
{
    return target.find('/') == std::string::npos ? "." : ParentOf(target);
}

// The sibling takes over everything of the file it replaces but its contents and times, through
// the copy's own routine: owner and group where we may give them, access ACL and other attributes,
// and the mode, never more open than the old file. A new file gets a new file's mode.
int GiveFinalMetadata(int fd, const std::string& target, mode_t newFileMode)
{
    PosixCopy::Source old;
    if (int error = old.OpenForMetadata(target))
        return error == ENOENT ? (fchmod(fd, newFileMode & ~CurrentUmask() & 07777) == 0 ? 0 : errno) : error;
    if (old.IsFolder())
        return EISDIR;
    return PosixCopy::CarryOntoReplacement(old, fd);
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
    int error = GiveFinalMetadata(fd_, target_, options_.newFileMode);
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
