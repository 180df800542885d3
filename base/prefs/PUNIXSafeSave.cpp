// Implements the safe save of a whole file: the bytes go to a new hidden sibling, which takes over
// the old file's owner, mode and extended attributes and is then renamed over it in one step.

#include "PUNIXSafeSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/core/GBuffer.h"
#include "base/messages/GExceptionContext.h"
#include "base/files/GPathName.h"
#include "base/core/GTrace.h"
#include "base/streams/PUNIXFileImp.h"
#include "base/streams/PUNIXFileItems.h"
#include "base/messages/PUNIXSystemException.h"
#include "compat/posix/PosixIO.h"

using PosixIO::RetryInterrupted;

namespace {

constexpr int kNameAttempts = 16;
constexpr size_t kNameTagLength = 16;

[[noreturn]] void ThrowError(int error)
{
    throw PUNIXSystemException(error);
}

// The file the bytes are for: a symbolic link stands for its target.
std::string TargetOf(const GPathName& path)
{
    std::string bytes = PUNIXPathBytes(path);
    struct stat info;
    if (lstat(bytes.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char* real = realpath(bytes.c_str(), nullptr);
        if (real == nullptr)
            ThrowError(errno);
        bytes = real;
        std::free(real);
    }
    return bytes;
}

std::string RandomSiblingName(const std::string& folder)
{
    return PosixIO::JoinPath(folder, PosixIO::RandomHiddenName(".save-", kNameTagLength, ".tmp"));
}

// The new sibling that receives the bytes; removed again unless it was renamed into place.
class Sibling {
public:
    explicit Sibling(const std::string& folder)
    {
        for (int attempt = 0; attempt < kNameAttempts && fd_ == -1; ++attempt) {
            path_ = RandomSiblingName(folder);
            fd_ = RetryInterrupted(
                [&] { return open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666); });
            if (fd_ == -1 && errno != EEXIST)
                ThrowError(errno);
        }
        if (fd_ == -1)
            ThrowError(EEXIST);
    }
    ~Sibling()
    {
        if (fd_ != -1)
            close(fd_);
        if (!placed_)
            unlink(path_.c_str());
    }
    Sibling(const Sibling&) = delete;
    Sibling& operator=(const Sibling&) = delete;

    int Descriptor() const { return fd_; }

    void WriteAll(const GBuffer& contents)
    {
        if (const int error = PosixIO::WriteAll(fd_, contents.GetBytes(), size_t(contents.GetLength())))
            ThrowError(error);
    }

    void SyncAndClose()
    {
        if (RetryInterrupted([&] { return fsync(fd_); }) == -1)
            ThrowError(errno);
        const int fd = fd_;
        fd_ = -1;
        if (const int error = PosixIO::CloseDescriptor(fd))
            ThrowError(error);
    }

    void RenameTo(const std::string& target)
    {
        if (rename(path_.c_str(), target.c_str()) == -1)
            ThrowError(errno);
        placed_ = true;
    }

private:
    std::string path_;
    int fd_ = -1;
    bool placed_ = false;
};

// Extended attributes (Finder information, resource fork) travel with the contents; what the
// system refuses to copy is left behind rather than failing the save.
void CopyAttributes(const std::string& from, int to)
{
    ssize_t size = listxattr(from.c_str(), nullptr, 0);
    if (size <= 0)
        return;
    std::vector<char> names(static_cast<size_t>(size));
    size = listxattr(from.c_str(), names.data(), names.size());
    if (size <= 0)
        return;
    std::vector<char> value;
    for (const char* name = names.data(); name < names.data() + size; name += std::strlen(name) + 1) {
        const ssize_t length = getxattr(from.c_str(), name, nullptr, 0);
        if (length < 0)
            continue;
        value.resize(size_t(length));
        const ssize_t got = getxattr(from.c_str(), name, value.data(), value.size());
        if (got >= 0 && fsetxattr(to, name, value.data(), size_t(got), 0) == -1)
            GTraceIgnoredFailure("carrying an extended attribute over to a saved file", errno);
    }
}

// The replacement is never more accessible than the file was: when the group cannot be carried
// over, the group loses its access.
void CarryOverOwnership(const struct stat& old, int to)
{
    mode_t mode = old.st_mode & 07777;
    if ((old.st_uid != geteuid() || old.st_gid != getegid()) && fchown(to, old.st_uid, old.st_gid) == -1)
        mode &= ~mode_t(S_IRWXG);
    if (fchmod(to, mode) == -1)
        ThrowError(errno);
}

// A rename that is not yet on disk leaves the old or the new file, both complete; so a folder
// that cannot be synced does not fail the save.
void SyncFolder(const std::string& folder)
{
    const int fd = RetryInterrupted([&] { return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd == -1 || fsync(fd) == -1)
        GTraceIgnoredFailure("syncing the folder of a saved file", errno);
    if (fd != -1)
        close(fd);
}

}  // namespace

void PUNIXSaveFileSafely(const GPathName& path, const GBuffer& contents)
{
    GExceptionContextScope scope(path);
    PUNIXCheckPath(path);
    const GPathName parent = path.GetParent();
    if (!PUNIXIsFolder(parent))
        PUNIXCreateFolder(parent);
    const std::string target = TargetOf(path);
    const std::string folder = PosixIO::ParentOf(target);

    struct stat old;
    const bool replacing = stat(target.c_str(), &old) == 0;
    if (!replacing && errno != ENOENT)
        ThrowError(errno);
    if (replacing && S_ISDIR(old.st_mode))
        ThrowError(EISDIR);
    // Another process writing the file keeps it, as it would keep a file stream out.
    if (replacing && PUNIXIsFileLocked(path))
        ThrowError(EAGAIN);

    Sibling sibling(folder);
    sibling.WriteAll(contents);
    if (replacing) {
        CarryOverOwnership(old, sibling.Descriptor());
        CopyAttributes(target, sibling.Descriptor());
    }
    sibling.SyncAndClose();
    sibling.RenameTo(target);
    SyncFolder(folder);
}
