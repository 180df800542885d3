// Implements the shared POSIX helpers: interrupted calls retried, whole reads and writes, path
// pieces, and random names for hidden temporary siblings.

#include "PosixIO.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <random>

namespace PosixIO {

namespace {

constexpr size_t kReadChunk = 16384;
const char kTagCharacters[] = "abcdefghijklmnopqrstuvwxyz0123456789";

}  // namespace

int CloseDescriptor(int fd)
{
    return close(fd) == -1 && errno != EINTR ? errno : 0;
}

int WriteAll(int fd, const void* bytes, size_t length)
{
    const char* at = static_cast<const char*>(bytes);
    while (length > 0) {
        const ssize_t written = RetryInterrupted([&] { return write(fd, at, length); });
        if (written == -1)
            return errno;
        at += written;
        length -= size_t(written);
    }
    return 0;
}

int WriteAllAt(int fd, const void* bytes, size_t length, off_t offset, size_t& done)
{
    const char* from = static_cast<const char*>(bytes);
    done = 0;
    while (done < length) {
        const ssize_t put =
            RetryInterrupted([&] { return pwrite(fd, from + done, length - done, offset + off_t(done)); });
        if (put == -1)
            return errno;
        done += size_t(put);
    }
    return 0;
}

int ReadFullyAt(int fd, void* bytes, size_t length, off_t offset, size_t& done)
{
    char* into = static_cast<char*>(bytes);
    done = 0;
    while (done < length) {
        const ssize_t got =
            RetryInterrupted([&] { return pread(fd, into + done, length - done, offset + off_t(done)); });
        if (got == -1)
            return errno;
        if (got == 0)
            break;
        done += size_t(got);
    }
    return 0;
}

int ReadToEnd(int fd, std::string& contents)
{
    char buffer[kReadChunk];
    for (;;) {
        const ssize_t got = RetryInterrupted([&] { return read(fd, buffer, sizeof buffer); });
        if (got == -1)
            return errno;
        if (got == 0)
            return 0;
        contents.append(buffer, size_t(got));
    }
}

int ReadWholeFile(const std::string& path, std::string& contents)
{
    contents.clear();
    const int fd = RetryInterrupted([&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd == -1)
        return errno;
    const int error = ReadToEnd(fd, contents);
    close(fd);
    if (error != 0)
        contents.clear();
    return error;
}

std::string ParentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(const std::string& folder, std::string_view name)
{
    std::string joined = folder == "/" ? std::string() : folder;
    joined += '/';
    joined += name;
    return joined;
}

std::string RandomHiddenName(std::string_view stem, size_t tagLength, std::string_view suffix)
{
    thread_local std::mt19937_64 generator{std::random_device{}() ^ uint64_t(getpid())};
    std::uniform_int_distribution<size_t> pick(0, sizeof kTagCharacters - 2);
    std::string name(stem);
    for (size_t i = 0; i < tagLength; ++i)
        name += kTagCharacters[pick(generator)];
    name += suffix;
    return name;
}

namespace {

// The kernel gives the mask out only by changing it: safe only while no other thread creates files.
mode_t StartupUmask()
{
    static const mode_t mask = [] {
        const mode_t taken = umask(022);
        umask(taken);
        return taken;
    }();
    return mask;
}

// Takes the mask while the program loads; a caller during another file's start-up takes it then.
[[maybe_unused]] const mode_t kStartupUmask = StartupUmask();

}  // namespace

mode_t CurrentUmask()
{
    std::string status;
    if (ReadWholeFile("/proc/self/status", status) == 0) {
        const size_t at = status.find("\nUmask:");
        if (at != std::string::npos)
            return mode_t(std::strtoul(status.c_str() + at + 7, nullptr, 8)) & 0777;
    }
    return StartupUmask();
}

std::string SelfPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

int ChangeModeOf(int fd, mode_t mode)
{
    if (fchmod(fd, mode & 07777) == 0)
        return 0;
    if (errno != EBADF)
        return errno;
    // An O_PATH descriptor: its /proc entry leads to exactly the item opened.
    if (chmod(SelfPath(fd).c_str(), mode & 07777) == 0)
        return 0;
    return errno == ENOENT ? EOPNOTSUPP : errno;
}

int RenameNoReplaceAt(int fromFolder, const char* from, int toFolder, const char* to)
{
    if (renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // A file system without the flag. For a file a hard link cannot replace either; failing that,
    // a look just before the rename keeps the window as small as it gets there.
    struct stat status;
    if (fstatat(fromFolder, from, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (!S_ISDIR(status.st_mode)) {
        if (linkat(fromFolder, from, toFolder, to, 0) == 0)
            return unlinkat(fromFolder, from, 0) == 0 ? 0 : errno;
        if (errno == EEXIST)
            return EEXIST;
    }
    if (fstatat(toFolder, to, &status, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return renameat(fromFolder, from, toFolder, to) == 0 ? 0 : errno;
}

int RenameNoReplace(const std::string& from, const std::string& to)
{
    return RenameNoReplaceAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

int SyncFolder(const std::string& folder)
{
    const int fd = RetryInterrupted([&] { return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd == -1)
        return errno;
    const int error = RetryInterrupted([&] { return fsync(fd); }) == -1 ? errno : 0;
    CloseDescriptor(fd);
    return error;
}

}  // namespace PosixIO
