// Implements the local file of a download: the one decision where it goes, the owner-only sibling,
// and the commit that carries the decided file's metadata and replaces only that very item.
#include "compat/ipworks/internal/LocalDownload.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "compat/posix/ItemCopy.h"
#include "compat/posix/ReplacementMetadata.h"

namespace ipworks {

namespace {

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;
constexpr size_t kNameTagLength = 16;
constexpr int kNameAttempts = 16;
constexpr char kStem[] = ".~#~download-";

std::string ProcPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The kernel's rule for links in a sticky shared folder, taken for every folder: a link is
// followed only when it is the caller's own or the folder owner's.
bool MayFollow(int folder, uid_t linkOwner)
{
    struct stat status {};
    return linkOwner == geteuid() || (fstat(folder, &status) == 0 && linkOwner == status.st_uid);
}

std::string LinkText(int link)
{
    char text[PATH_MAX];
    const ssize_t length = readlinkat(link, "", text, sizeof text);
    return length > 0 && size_t(length) < sizeof text ? std::string(text, size_t(length)) : std::string();
}

// The open item and the name in its open folder are one item. While the descriptor is held its
// device and inode cannot go to another item, so they tell it even where neither birth times nor
// handles are kept.
bool StillThere(const PosixCopy::ItemIdentity& held, int folder, const char* name)
{
    PosixCopy::ItemIdentity now;
    if (PosixCopy::IdentityAt(folder, name, now) != 0)
        return false;
    if (held.Known() && now.Known())
        return PosixCopy::SameItem(held, now);
    return held.device == now.device && held.inode == now.inode;
}

int RenameExchange(int folder, const char* first, const char* second)
{
    return renameat2(folder, first, folder, second, RENAME_EXCHANGE) == 0 ? 0 : errno;
}

// What the sibling takes over from the file it replaces, read from that file's own descriptor.
int CarryFrom(int found, int made)
{
    PosixCopy::Source old;
    if (int error = old.OpenForMetadata(ProcPath(found)))
        return error;
    return S_ISREG(old.Status().stx_mode) ? PosixCopy::CarryOntoReplacement(old, made) : ESTALE;
}

}  // namespace

int LocalDownload::Open(const std::string& target)
{
    Discard();
    if (int error = Decide(target))
        return error;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string temporary = PosixIO::RandomHiddenName(kStem, kNameTagLength, ".tmp");
        const int fd = PosixIO::RetryInterrupted([&] {
            return openat(folder_.Get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        });
        if (fd >= 0) {
            file_.Reset(fd);
            temporary_ = std::move(temporary);
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// One look at each name on the way, each through the folder it lies in: a regular file is taken,
// a link is followed where the rule allows it to a regular file, and anything else leaves the
// name first given to be replaced itself.
int LocalDownload::Decide(const std::string& target)
{
    const std::string name = PosixIO::BaseNameOf(target);
    if (!IsPlainName(name))
        return target.empty() ? ENOENT : EISDIR;
    const std::string folderPath = target.find('/') == std::string::npos ? "." : PosixIO::ParentOf(target);
    PosixIO::Descriptor folder(open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen())
        return errno;
    PosixIO::Descriptor first(openat(folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!first.IsOpen() && errno != ENOENT)
        return errno;
    PosixIO::Descriptor atFolder(dup(folder.Get()));
    std::string atName = name;
    PosixIO::Descriptor item(first.IsOpen() ? dup(first.Get()) : -1);
    for (int hop = 0; item.IsOpen() && hop <= kMostLinks; ++hop) {
        struct stat status {};
        if (fstat(item.Get(), &status) != 0)
            return errno;
        if (S_ISDIR(status.st_mode)) {
            if (hop == 0)
                return EISDIR;
            break;
        }
        if (S_ISREG(status.st_mode)) {
            folder_ = std::move(atFolder);
            name_ = atName;
            found_ = std::move(item);
            carries_ = true;
            return PosixCopy::IdentityOf(found_.Get(), identity_);
        }
        if (!S_ISLNK(status.st_mode) || !MayFollow(atFolder.Get(), status.st_uid))
            break;
        const std::string text = LinkText(item.Get());
        const std::string nextName = PosixIO::BaseNameOf(text);
        if (!IsPlainName(nextName))
            break;
        const std::string nextFolder = text.find('/') == std::string::npos ? "." : PosixIO::ParentOf(text);
        PosixIO::Descriptor next(openat(atFolder.Get(), nextFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next.IsOpen())
            break;
        atFolder = std::move(next);
        atName = nextName;
        item.Reset(openat(atFolder.Get(), atName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    }
    // The name given is replaced itself: it was free, or holds no file a link may lead the
    // download to.
    folder_ = std::move(folder);
    name_ = name;
    found_ = std::move(first);
    carries_ = false;
    return found_.IsOpen() ? PosixCopy::IdentityOf(found_.Get(), identity_) : 0;
}

int LocalDownload::OpenFoundForReading() const
{
    if (!carries_) {
        errno = ENOENT;
        return -1;
    }
    return open(ProcPath(found_.Get()).c_str(), O_RDONLY | O_CLOEXEC);
}

int LocalDownload::Write(const void* bytes, size_t length)
{
    return file_.IsOpen() ? PosixIO::WriteAll(file_.Get(), bytes, length) : EBADF;
}

int LocalDownload::Commit(bool replace)
{
    if (!file_.IsOpen())
        return EBADF;
    int error = carries_ ? CarryFrom(found_.Get(), file_.Get())
                         : (fchmod(file_.Get(), 0666 & ~PosixIO::CurrentUmask()) == 0 ? 0 : errno);
    const int closed = file_.Close();
    if (error == 0)
        error = closed;
    if (error == 0)
        error = Place(replace);
    if (error != 0) {
        Discard();
        return error;
    }
    temporary_.clear();
    return 0;
}

// Over the item found, the sibling and the name change places at once; the item then under the
// sibling's name must be the one found, or the two change back and the commit fails.
int LocalDownload::Place(bool replace)
{
    const int folder = folder_.Get();
    if (!replace || !found_.IsOpen())
        return PosixIO::RenameNoReplaceAt(folder, temporary_.c_str(), folder, name_.c_str());
    int error = RenameExchange(folder, temporary_.c_str(), name_.c_str());
    if (error == EINVAL || error == ENOSYS) {
        // A file system that cannot exchange names: the name is looked at just before the rename.
        if (!StillThere(identity_, folder, name_.c_str()))
            return ESTALE;
        return renameat(folder, temporary_.c_str(), folder, name_.c_str()) == 0 ? 0 : errno;
    }
    if (error != 0)
        return error == ENOENT ? ESTALE : error;
    if (!StillThere(identity_, folder, temporary_.c_str())) {
        // Where even the change back fails, the sibling's name holds the other item: it stays.
        if (RenameExchange(folder, temporary_.c_str(), name_.c_str()) != 0)
            temporary_.clear();
        return ESTALE;
    }
    unlinkat(folder, temporary_.c_str(), 0);
    return 0;
}

void LocalDownload::Discard()
{
    file_.Reset(-1);
    if (!temporary_.empty() && folder_.IsOpen())
        unlinkat(folder_.Get(), temporary_.c_str(), 0);
    temporary_.clear();
}

}  // namespace ipworks
