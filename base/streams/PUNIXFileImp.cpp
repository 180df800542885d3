// Implements file access through POSIX descriptors: opening with the shared and record locks that
// stand in for the platform's deny modes, reading and writing (also on non-blocking descriptors),
// sizes, positions and the lock queries.

#include "PUNIXFileImp.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/core/GBuffer.h"
#include "base/files/GPathName.h"
#include "PUNIXFileItems.h"
#include "base/messages/PUNIXSystemException.h"
#include "compat/posix/PosixIO.h"

using PosixIO::RetryInterrupted;

namespace {

[[noreturn]] void ThrowSystemError(int error)
{
    throw PUNIXSystemException(error);
}

int AccessFlags(uint32_t mode)
{
    const bool read = (mode & GFileOpenMode::Read) != 0;
    // Truncating needs a writable descriptor, since the file is emptied only once it is locked.
    const bool write = (mode & (GFileOpenMode::Write | GFileOpenMode::Truncate)) != 0;
    if (read && write)
        return O_RDWR;
    return write ? O_WRONLY : O_RDONLY;
}

// The byte-range lock of an open: writers exclude everyone, readers exclude writers.
short RecordLockType(uint32_t mode)
{
    if ((mode & GFileOpenMode::Write) && !(mode & GFileOpenMode::SharedWrite))
        return F_WRLCK;
    if ((mode & GFileOpenMode::Read) && !(mode & GFileOpenMode::SharedRead))
        return F_RDLCK;
    return F_UNLCK;
}

struct flock WholeFile(short type)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

// A descriptor of a pipe, FIFO or device may be non-blocking: wait until it is ready.
void WaitUntilReady(int fd, short events)
{
    pollfd ready = {fd, events, 0};
    if (RetryInterrupted([&] { return poll(&ready, 1, -1); }) == -1)
        ThrowSystemError(errno);
}

// One read or write call, retried when interrupted or when it would block.
template <class Call>
ssize_t TransferSome(int fd, short events, Call call)
{
    for (;;) {
        const ssize_t count = RetryInterrupted(call);
        if (count >= 0)
            return count;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            ThrowSystemError(errno);
        WaitUntilReady(fd, events);
    }
}

bool SameFile(int fd, const struct stat& file)
{
    struct stat info;
    return fstat(fd, &info) == 0 && info.st_dev == file.st_dev && info.st_ino == file.st_ino;
}

// Asks F_GETLK on fd; returns 0, or the call's error number.
int AskLock(int fd, struct flock& probe)
{
    return fcntl(fd, F_GETLK, &probe) == -1 ? errno : 0;
}

// Asks through a descriptor this process already holds on the file, so that none is opened and
// closed: closing any descriptor of a file drops every record lock the process has on it.
// Returns false when the process holds no descriptor on the file; it then holds no record lock on
// the file either.
bool AskThroughOwnDescriptor(const struct stat& file, struct flock& probe, int& error)
{
    DIR* descriptors = opendir("/proc/self/fd");
    if (descriptors == nullptr)
        return false;
    bool answered = false;
    while (const dirent* entry = readdir(descriptors)) {
        char* end = nullptr;
        const long fd = strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == dirfd(descriptors))
            continue;
        if (!SameFile(int(fd), file) || (fcntl(int(fd), F_GETFL) & O_PATH) != 0)
            continue;
        struct flock asked = probe;
        const int result = AskLock(int(fd), asked);
        // Another thread may have closed the number and reused it meanwhile.
        if (SameFile(int(fd), file)) {
            probe = asked;
            error = result;
            answered = true;
            break;
        }
    }
    closedir(descriptors);
    return answered;
}

}  // namespace

void PUNIXFileImp::Open(uint32_t mode)
{
    int flags = AccessFlags(mode) | O_NONBLOCK | O_CLOEXEC;
    const GPathName path(GetPathName());
    if (mode & GFileOpenMode::Create) {
        flags |= O_CREAT;
        const GPathName parent = path.GetParent();
        if (!PUNIXIsFolder(parent))
            PUNIXCreateFolder(parent);
    }
    const std::string bytes = PUNIXPathBytes(path);
    // No O_TRUNC: the file is emptied only after its locks are held. The kernel takes the umask
    // off the mode of a new file.
    const int fd = RetryInterrupted([&] { return open(bytes.c_str(), flags, 0600); });
    if (fd == -1)
        ThrowSystemError(errno);
    TakeSharedLock(fd, mode);
    StoreDescriptor(fd);
    TakeRecordLock(mode);
    if ((mode & GFileOpenMode::Truncate) && RetryInterrupted([&] { return ftruncate(fd_, 0); }) == -1)
        ThrowSystemError(errno);
}

// Stands in for the shared-lock open flag, which Linux lacks: flock takes the same lock that
// flag takes (shared, held by the open file description, gone with its last descriptor) and stays
// apart from the record locks, so that it never conflicts with the record lock of the same open.
void PUNIXFileImp::TakeSharedLock(int32_t fd, uint32_t mode)
{
    if (!(mode & (GFileOpenMode::SharedRead | GFileOpenMode::SharedWrite)))
        return;
    if (RetryInterrupted([&] { return flock(fd, LOCK_SH | LOCK_NB); }) == 0 || errno == ENOTSUP)
        return;
    const int error = errno;
    close(fd);
    ThrowSystemError(error);
}

void PUNIXFileImp::StoreDescriptor(int32_t fd)
{
    const int32_t old = fd_;
    fd_ = fd;
    if (old == -1)
        return;
    if (const int error = PosixIO::CloseDescriptor(old))
        ThrowSystemError(error);
}

void PUNIXFileImp::TakeRecordLock(uint32_t mode)
{
    const short type = RecordLockType(mode);
    if (type == F_UNLCK)
        return;
    struct flock lock = WholeFile(type);
    errno = 0;
    // A file system without record locks leaves the file unlocked.
    if (fcntl(fd_, F_SETLK, &lock) == -1 && errno != ENOTSUP)
        ThrowSystemError(errno);
}

void PUNIXFileImp::Close()
{
    if (fd_ == -1)
        return;
    const int32_t fd = fd_;
    fd_ = -1;
    if (const int error = PosixIO::CloseDescriptor(fd))
        ThrowSystemError(error);
}

void PUNIXFileImp::Reopen(uint32_t mode)
{
    Close();
    Open(mode);
}

int32_t PUNIXFileImp::Read(GBuffer& out, int32_t n)
{
    out.SetLength(0);
    if (n <= 0)
        return 0;
    out.Reserve(n);
    char* into = out.GetData();
    const ssize_t count = TransferSome(fd_, POLLIN, [&] { return read(fd_, into, size_t(n)); });
    out.SetLength(int32_t(count));
    AdvanceCachedPosition(count);
    return int32_t(count);
}

int32_t PUNIXFileImp::Write(const GBuffer& data)
{
    const char* bytes = data.GetBytes();
    const int32_t length = data.GetLength();
    int32_t done = 0;
    try {
        while (done < length) {
            const ssize_t count =
                TransferSome(fd_, POLLOUT, [&] { return write(fd_, bytes + done, size_t(length - done)); });
            if (count == 0)
                ThrowSystemError(EIO);
            done += int32_t(count);
        }
    } catch (...) {
        // Part of the bytes may have landed: position and size must be asked again.
        SetCachedPosition(-1);
        SetCachedSize(-1);
        throw;
    }
    const int64_t position = AdvanceCachedPosition(length);
    const int64_t size = GetCachedSize();
    if (size != -1 && size < position)
        SetCachedSize(position);
    return length;
}

int64_t PUNIXFileImp::AdvanceCachedPosition(int64_t count)
{
    const int64_t cached = GetCachedPosition();
    if (cached == -1)
        return GetPosition();
    SetCachedPosition(cached + count);
    return cached + count;
}

int64_t PUNIXFileImp::GetSize()
{
    if (fd_ == -1)
        return SizeOfPath();
    const off_t offset = lseek(fd_, 0, SEEK_CUR);
    if (offset == -1)
        ThrowSystemError(errno);
    const off_t end = lseek(fd_, 0, SEEK_END);
    const int error = errno;
    SetCachedPosition(-1);
    if (end == -1)
        ThrowSystemError(error);
    if (lseek(fd_, offset, SEEK_SET) == -1)
        ThrowSystemError(errno);
    return end;
}

int64_t PUNIXFileImp::SizeOfPath() const
{
    struct stat info;
    if (stat(PUNIXPathBytes(GetPathName()).c_str(), &info) == 0)
        return info.st_size;
    if (errno == ENOENT)
        return -1;
    ThrowSystemError(errno);
}

int64_t PUNIXFileImp::GetPosition()
{
    const off_t offset = lseek(fd_, 0, SEEK_CUR);
    if (offset == -1)
        ThrowSystemError(errno);
    return offset;
}

void PUNIXFileImp::SyncPosition()
{
    const int64_t target = GetCachedPosition();
    if (target < 0 || PUNIXFileImp::GetPosition() == target)
        return;
    if (lseek(fd_, off_t(target), SEEK_SET) == -1)
        ThrowSystemError(errno);
}

void PUNIXFileImp::Flush()
{
}

void PUNIXThrowIfError(bool ok)
{
    if (!ok && errno != 0)
        ThrowSystemError(errno);
}

bool PUNIXIsFileLocked(const GPathName& path)
{
    // open and stat follow symbolic links, which stand for aliases here.
    const std::string bytes = PUNIXPathBytes(path);
    struct stat file;
    if (stat(bytes.c_str(), &file) == -1)
        ThrowSystemError(errno);
    struct flock probe = WholeFile(F_WRLCK);
    int error = 0;
    if (!AskThroughOwnDescriptor(file, probe, error)) {
        const int fd = RetryInterrupted([&] { return open(bytes.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); });
        if (fd == -1)
            ThrowSystemError(errno);
        error = AskLock(fd, probe);
        close(fd);
    }
    // F_GETLK never reports the calling process's own locks; a file system without record
    // locks (ENOTSUP) counts as unlocked.
    return error == 0 && probe.l_type != F_UNLCK;
}
