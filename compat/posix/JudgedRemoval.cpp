// Implements the judged removal of a move across file systems: each item looked at through its
// folder's descriptor just before it goes, its status-change time held against the time the move
// took (its own changes excused), a changed one compared with its copy where it has one, and a
// folder the owner may not empty lent the access for it and given its own mode back before it goes.

#include "JudgedRemoval.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "AccessLend.h"
#include "CopyJudgement.h"
#include "ItemIdentity.h"
#include "OwnDatings.h"
#include "PosixIO.h"

namespace PosixCopy {

namespace {

// Folders the removal enters one below the other at most (each holds two descriptors open); what
// lies deeper stays, and the removal says so.
constexpr int kDeepestRemoval = 200;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kPathFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// A removal that judges nothing: every item counts as unchanged.
constexpr int64_t kJudgeNothing = INT64_MAX;

// Every name in the open folder but "." and ".."; false with errno when it cannot be read.
bool NamesIn(int folder, std::vector<std::string>& names)
{
    const int listed = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
    if (dir == nullptr) {
        if (listed >= 0)
            PosixIO::CloseDescriptor(listed);
        return false;
    }
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    const int error = errno;
    closedir(dir);
    errno = error;
    return error == 0;
}

// Lends the owner of the open folder `item` the access a removal in it needs (to list it, to
// search it and to unlink in it) where the owner lacks it, noted in the lend book in use; another
// user's folder is left as it is. 0, or the error number.
int LendForRemoval(int item, Lend& lend)
{
    lend = Lend();
    struct stat status;
    if (faccessat(item, "", R_OK | W_OK | X_OK, AT_EACCESS | AT_EMPTY_PATH) == 0 || fstat(item, &status) != 0 ||
        status.st_uid != geteuid())
        return 0;
    return LendAccess(item, S_IRWXU, lend);
}

}  // namespace

void JudgedRemoval::Remove(int folder, const char* name, int copyFolder, const char* copyName, bool unchanged, int copy,
                           int held)
{
    RemoveAt(folder, name, copyFolder, copyName, unchanged, copy, held, 0);
}

void JudgedRemoval::RemoveAt(int folder, const char* name, int copyFolder, const char* copyName, bool unchanged,
                             int copy, int held, int depth)
{
    struct stat status;
    if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            Stay(errno);
        return;
    }
    if (held >= 0 && !IsHeldItem(folder, name, status, held)) {
        Stay(EBUSY);
        return;
    }
    unchanged = unchanged && ChangedBeforeOwn(status) < began_;
    // The item held is the one placed, wherever its time stands: what it holds is judged on its own.
    const bool emptyOnly = !unchanged && held >= 0 && copyFolder < 0 && S_ISDIR(status.st_mode);
    if (!unchanged && !emptyOnly &&
        (copyFolder < 0 || LikeItsCopy(folder, name, status, copyFolder, copyName) != Likeness::Same)) {
        Stay(EBUSY);
        return;
    }
    if (!S_ISDIR(status.st_mode)) {
        Unlink(folder, name, 0, status);
        return;
    }
    if (depth >= kDeepestRemoval) {
        Stay(ENAMETOOLONG);
        return;
    }
    // Never through a link, and only the folder judged.
    const PosixIO::Descriptor opened(openat(folder, name, kPathFolderFlags));
    struct stat now;
    if (!opened.IsOpen() || fstat(opened.Get(), &now) != 0 || now.st_dev != status.st_dev ||
        now.st_ino != status.st_ino) {
        Stay(opened.IsOpen() ? EBUSY : errno);
        return;
    }
    Lend lend;
    if (const int error = LendForRemoval(opened.Get(), lend)) {
        Stay(error);
        return;
    }
    const PosixIO::Descriptor inside(openat(opened.Get(), ".", kFolderFlags));
    std::vector<std::string> names;
    if (!inside.IsOpen() || !NamesIn(inside.Get(), names))
        Stay(errno);
    const PosixIO::Descriptor copyInside(copy >= 0         ? fcntl(copy, F_DUPFD_CLOEXEC, 0)
                                         : copyFolder >= 0 ? openat(copyFolder, copyName, kPathFolderFlags)
                                                           : -1);
    const size_t length = relative_.size();
    for (const std::string& entry : names) {
        relative_.resize(length);
        if (length > 0)
            relative_ += '/';
        relative_ += entry;
        RemoveAt(inside.Get(), entry.c_str(), copyInside.Get(), entry.c_str(), unchanged || emptyOnly, -1, -1,
                 depth + 1);
    }
    relative_.resize(length);
    GiveBack(opened.Get(), lend);
    if (emptyOnly) {
        Stay(EBUSY);
        return;
    }
    // A folder that keeps anything stays; a name made in it since it was listed stays too.
    Unlink(folder, name, AT_REMOVEDIR, status);
}

void JudgedRemoval::Unlink(int folder, const char* name, int flags, const struct stat& status)
{
    // The other names of a file of several keep what the unlinking dates them with as the move's own.
    const int error = flags == 0 ? UnlinkNoting(folder, name, status) : unlinkat(folder, name, flags) == 0 ? 0 : errno;
    if (error == 0)
        tookAny_ = true;
    else if (error != ENOENT)
        Stay(error);
}

void JudgedRemoval::Stay(int error)
{
    if (error_ == 0)
        error_ = error;
    if (stays_)
        stays_(relative_, error);
}

int RemoveTree(const std::string& path)
{
    const PosixIO::Descriptor folder(open(PosixIO::ParentOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen())
        return errno;
    JudgedRemoval removal(kJudgeNothing);
    removal.Remove(folder.Get(), PosixIO::BaseNameOf(path).c_str(), -1, nullptr, true, -1);
    return removal.Error();
}

int TakeBack(int folder, const char* name, int placed, int64_t complete, const JudgedRemoval::Stays& stays)
{
    if (placed < 0)
        return EBADF;
    JudgedRemoval removal(complete, stays);
    removal.Remove(folder, name, -1, nullptr, true, -1, placed);
    return removal.Error();
}

}  // namespace PosixCopy
