// A library the tool's tests preload into the real program to see, in order, when it waits for the
// disk and when it renames or removes anything: each syncfs, fsync and fdatasync and each rename
// and removal is appended as one line to the file BRIVEL_SYNC_RECORD names, then passed on. When
// BRIVEL_SYNC_KILL_AFTER names a text, the first rename whose target holds it ends the program with
// SIGKILL as soon as it is done: a kill at a known point of a removal. When BRIVEL_SYNC_KILL_AT_MODE_OF
// names a path, the mode change of that item numbered BRIVEL_SYNC_KILL_AT_MODE_COUNT (from 1) ends
// the program the same way: a kill just after an owner's access was lent, or given back. And
// BRIVEL_SYNC_RUN_AFTER with BRIVEL_SYNC_RUN runs a command there instead (see renamed), and
// BRIVEL_SYNC_KILL_AFTER_REMOVE kills right after the first removal of a name holding its text.
#include <dlfcn.h>
#include <signal.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string pathOf(int fd)
{
    char link[64];
    char path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string("?");
}

std::string pathAt(int folder, const char* name)
{
    if (name == nullptr)
        return "?";
    if (name[0] == '/' || folder == AT_FDCWD)
        return name;
    return pathOf(folder) + "/" + name;
}

void record(const std::string& line)
{
    const char* file = std::getenv("BRIVEL_SYNC_RECORD");
    if (file == nullptr)
        return;
    const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    // One write per line: lines of several threads never mix.
    [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

// Passes the rename's result on, after ending the program when its target is the one waited for,
// or after running the command BRIVEL_SYNC_RUN once, to its end, at the first rename whose target
// holds BRIVEL_SYNC_RUN_AFTER: a change made by someone else at a known point of the move.
int renamed(int result, const std::string& target)
{
    const char* text = std::getenv("BRIVEL_SYNC_KILL_AFTER");
    if (result == 0 && text != nullptr && *text != '\0' && target.find(text) != std::string::npos)
        ::raise(SIGKILL);
    static bool ran = false;
    const char* runAfter = std::getenv("BRIVEL_SYNC_RUN_AFTER");
    const char* command = std::getenv("BRIVEL_SYNC_RUN");
    if (result == 0 && !ran && runAfter != nullptr && *runAfter != '\0' && command != nullptr &&
        target.find(runAfter) != std::string::npos) {
        ran = true;
        const int saved = errno;
        [[maybe_unused]] const int status = std::system(command);
        errno = saved;
    }
    return result;
}

// Where a path through /proc/self/fd leads.
std::string resolved(const std::string& path)
{
    if (path.compare(0, 14, "/proc/self/fd/") != 0)
        return path;
    return pathOf(std::atoi(path.c_str() + 14));
}

// Passes a mode change's result on, after ending the program at the change waited for.
int modeChanged(int result, const std::string& item)
{
    static int seen = 0;
    const char* watched = std::getenv("BRIVEL_SYNC_KILL_AT_MODE_OF");
    const char* count = std::getenv("BRIVEL_SYNC_KILL_AT_MODE_COUNT");
    if (result == 0 && watched != nullptr && count != nullptr && item == watched && ++seen == std::atoi(count))
        ::raise(SIGKILL);
    return result;
}

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int syncfs(int fd)
{
    record("syncfs " + pathOf(fd));
    return next<int (*)(int)>("syncfs")(fd);
}

int fsync(int fd)
{
    record("fsync " + pathOf(fd));
    return next<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd)
{
    record("fsync " + pathOf(fd));
    return next<int (*)(int)>("fdatasync")(fd);
}

int rename(const char* from, const char* to)
{
    record("rename " + pathAt(AT_FDCWD, from) + " " + pathAt(AT_FDCWD, to));
    return renamed(next<int (*)(const char*, const char*)>("rename")(from, to), pathAt(AT_FDCWD, to));
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    record("rename " + pathAt(fromFolder, from) + " " + pathAt(toFolder, to));
    return renamed(next<int (*)(int, const char*, int, const char*)>("renameat")(fromFolder, from, toFolder, to),
                   pathAt(toFolder, to));
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    record("rename " + pathAt(fromFolder, from) + " " + pathAt(toFolder, to));
    return renamed(next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(fromFolder, from,
                                                                                                toFolder, to, flags),
                   pathAt(toFolder, to));
}

int chmod(const char* path, mode_t mode)
{
    const std::string item = resolved(pathAt(AT_FDCWD, path));
    return modeChanged(next<int (*)(const char*, mode_t)>("chmod")(path, mode), item);
}

int fchmod(int fd, mode_t mode)
{
    return modeChanged(next<int (*)(int, mode_t)>("fchmod")(fd, mode), pathOf(fd));
}

int fchmodat(int folder, const char* path, mode_t mode, int flags)
{
    const std::string item = resolved(pathAt(folder, path));
    return modeChanged(next<int (*)(int, const char*, mode_t, int)>("fchmodat")(folder, path, mode, flags), item);
}

int unlink(const char* path)
{
    record("remove " + pathAt(AT_FDCWD, path));
    return next<int (*)(const char*)>("unlink")(path);
}

int unlinkat(int folder, const char* path, int flags)
{
    const std::string removed = pathAt(folder, path);
    record("remove " + removed);
    const int result = next<int (*)(int, const char*, int)>("unlinkat")(folder, path, flags);
    // A kill in the middle of a removal: right after the first name holding the text is gone.
    const char* text = std::getenv("BRIVEL_SYNC_KILL_AFTER_REMOVE");
    if (result == 0 && text != nullptr && *text != '\0' && removed.find(text) != std::string::npos)
        ::raise(SIGKILL);
    return result;
}

int rmdir(const char* path)
{
    record("remove " + pathAt(AT_FDCWD, path));
    return next<int (*)(const char*)>("rmdir")(path);
}

}  // extern "C"
