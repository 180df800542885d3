// Implements the local file of a download: the one decision where it goes, the owner-only sibling,
// and the commit that carries the decided file's metadata and replaces only that very item.
#include "compat/ipworks/internal/LocalDownload.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "compat/ipworks/IPWorksCommon.h"
#include "compat/ipworks/internal/IPWorksResults.h"
#include "compat/macos/FileMetadataCompat.h"
#include "compat/posix/ItemCopy.h"
#include "compat/posix/ReplacementMetadata.h"

namespace ipworks {

namespace {

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;
constexpr size_t kNameTagLength = 16;
constexpr int kNameAttempts = 16;
// How often a commit that met another item gives it back before it leaves it aside.
constexpr int kGiveBackAttempts = 256;
constexpr char kStem[] = ".~#~download-";
constexpr char kSiblingSuffix[] = ".tmp";
constexpr char kAsideSuffix[] = ".old";

bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// A sibling this kit makes: the stem, the tag RandomHiddenName draws, the suffix.
bool IsSiblingName(const char* name)
{
    const size_t stem = sizeof kStem - 1;
    const size_t suffix = sizeof kSiblingSuffix - 1;
    if (std::strlen(name) != stem + kNameTagLength + suffix || std::strncmp(name, kStem, stem) != 0 ||
        std::strcmp(name + stem + kNameTagLength, kSiblingSuffix) != 0)
        return false;
    for (size_t at = stem; at < stem + kNameTagLength; ++at)
        if (!((name[at] >= 'a' && name[at] <= 'z') || (name[at] >= '0' && name[at] <= '9')))
            return false;
    return true;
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

// Opens the folder `path` names, from `start` (from the root when it is absolute), one name at a
// time without following: each link met is followed only where the rule allows it (EACCES
// otherwise), and at most kMostLinks of them in all (ELOOP), counted in `links`.
int OpenFolderWalked(int start, const std::string& path, int& links, PosixIO::Descriptor& folder)
{
    PosixIO::Descriptor at(openat(start, path.compare(0, 1, "/") == 0 ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!at.IsOpen())
        return errno;
    size_t from = 0;
    while (from <= path.size()) {
        size_t end = path.find('/', from);
        if (end == std::string::npos)
            end = path.size();
        const std::string name = path.substr(from, end - from);
        from = end + 1;
        if (name.empty() || name == ".")
            continue;
        PosixIO::Descriptor next(openat(at.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        if (!next.IsOpen() || fstat(next.Get(), &status) != 0)
            return errno;
        if (S_ISLNK(status.st_mode)) {
            if (++links > kMostLinks)
                return ELOOP;
            if (!MayFollow(at.Get(), status.st_uid))
                return EACCES;
            const std::string text = LinkText(next.Get());
            if (text.empty())
                return ENOENT;
            PosixIO::Descriptor reached;
            if (int error = OpenFolderWalked(at.Get(), text, links, reached))
                return error;
            at = std::move(reached);
            continue;
        }
        if (!S_ISDIR(status.st_mode))
            return ENOTDIR;
        at = std::move(next);
    }
    folder = std::move(at);
    return 0;
}

// The open item and the name in its open folder are one item. While the descriptor is held its
// device and inode cannot go to another item, so they tell it even where neither birth times nor
// handles are kept.
bool IsHeldItemAt(const PosixCopy::ItemIdentity& held, int folder, const char* name)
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

bool NoExchangeHere(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// A rename that never replaces anything, without a look before it: the kernel's flag, else a hard
// link and the unlinking of the old name. A folder, which cannot be linked, goes by a plain rename,
// which replaces at most an empty folder. 0, or the error number (EEXIST when `to` is taken).
int RenameWithoutReplacing(int folder, const char* from, const char* to)
{
    if (renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (!NoExchangeHere(errno))
        return errno;
    struct stat status {};
    if (fstatat(folder, from, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (S_ISDIR(status.st_mode))
        return renameat(folder, from, folder, to) == 0 ? 0 : errno;
    if (linkat(folder, from, folder, to, 0) != 0)
        return errno;
    return unlinkat(folder, from, 0) == 0 ? 0 : errno;
}

// What the sibling takes over from the file it replaces, read from that file's own descriptor.
// An attribute that cannot be carried fails it: the replacement would lose it unseen.
int CarryFrom(int found, int made)
{
    PosixCopy::Source old;
    if (int error = old.OpenForMetadata(PosixIO::SelfPath(found)))
        return error;
    if (!S_ISREG(old.Status().stx_mode))
        return ESTALE;
    unsigned notKept = 0;
    if (int error = PosixCopy::CarryOntoReplacement(old, made, notKept))
        return error;
    return notKept & (PosixCopy::kAttributesNotKept | PosixCopy::kAclNotKept) ? LocalDownload::kAttributesNotCarried
                                                                              : 0;
}

// Clears the locked flag in the metadata record the file carries, through its descriptor.
int ClearLockedFlag(int fd)
{
    const ssize_t size = fgetxattr(fd, kFSCompatMetadataAttribute, nullptr, 0);
    if (size < 0)
        return errno == ENODATA || errno == ENOTSUP ? 0 : errno;
    std::string record(size_t(size), '\0');
    const ssize_t length = fgetxattr(fd, kFSCompatMetadataAttribute, &record[0], record.size());
    if (length < 0)
        return errno;
    record.resize(size_t(length));
    FSCompatMetadata metadata;
    if (!FSCompatDecodeMetadata(record, false, metadata) || !metadata.locked)
        return 0;
    metadata.locked = false;
    std::string changed;
    if (!FSCompatEncodeMetadata(metadata, false, record, changed))
        return 0;
    return fsetxattr(fd, kFSCompatMetadataAttribute, changed.data(), changed.size(), 0) == 0 ? 0 : errno;
}

// Removes the siblings killed downloads of this user left in the folder: the kit's own names, the
// user's own files, which no running download holds locked.
void RemoveLeftovers(int folder)
{
    const int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listed >= 0 ? fdopendir(listed) : nullptr;
    if (listing == nullptr) {
        if (listed >= 0)
            PosixIO::CloseDescriptor(listed);
        return;
    }
    while (const dirent* entry = readdir(listing)) {
        if (!IsSiblingName(entry->d_name))
            continue;
        // Looked at before it is opened, so that nothing but a file of the user's is ever opened.
        const PosixIO::Descriptor item(openat(folder, entry->d_name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        struct stat named {};
        if (!item.IsOpen() || fstat(item.Get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid())
            continue;
        const PosixIO::Descriptor left(open(PosixIO::SelfPath(item.Get()).c_str(), O_RDONLY | O_CLOEXEC));
        if (!left.IsOpen() || flock(left.Get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == status.st_dev &&
            named.st_ino == status.st_ino)
            unlinkat(folder, entry->d_name, 0);
    }
    closedir(listing);
}

}  // namespace

int LocalDownloadResult(int error, int existsResult)
{
    switch (error) {
    case 0:
        return IPWORKS_OK;
    case ESTALE:
        return IPWORKS_ERR_LOCAL_FILE_CHANGED;
    case EEXIST:
        return existsResult;
    case LocalDownload::kAttributesNotCarried:
        return IPWORKS_ERR_LOCAL_ATTRIBUTES;
    default:
        return IPWORKS_ERR_LOCAL_FILE;
    }
}

std::string LocalDownloadText(int result, const LocalDownload& download)
{
    std::string text = TextOfResult(result);
    if (!download.KeptAside().empty())
        text += "; what was found there is kept as " + download.KeptAside();
    return text;
}

int LocalDownload::Open(const std::string& target, bool replace)
{
    Discard();
    keptAside_.clear();
    if (int error = Decide(target))
        return error;
    if (!replace && found_.IsOpen())
        return EEXIST;
    RemoveLeftovers(folder_.Get());
    open_ = true;
    return 0;
}

// One look at each name on the way, each through the folder it lies in: a regular file is taken,
// a device or FIFO is written into, a link is followed where the rule allows it to a regular file,
// and anything else leaves the name first given to be replaced itself.
int LocalDownload::Decide(const std::string& target)
{
    const std::string name = PosixIO::BaseNameOf(target);
    if (!IsPlainName(name))
        return target.empty() ? ENOENT : EISDIR;
    int links = 0;
    PosixIO::Descriptor folder;
    if (int error = OpenFolderWalked(AT_FDCWD, target.find('/') == std::string::npos ? "." : PosixIO::ParentOf(target),
                                     links, folder))
        return error;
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
        if (hop == 0 && S_ISDIR(status.st_mode))
            return EISDIR;
        if (hop == 0 && S_ISSOCK(status.st_mode))
            return ENXIO;
        if (S_ISREG(status.st_mode) ||
            (hop == 0 && (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) || S_ISFIFO(status.st_mode)))) {
            folder_ = std::move(atFolder);
            name_ = atName;
            found_ = std::move(item);
            carries_ = S_ISREG(status.st_mode);
            inPlace_ = !carries_;
            return PosixCopy::IdentityOf(found_.Get(), identity_);
        }
        if (!S_ISLNK(status.st_mode) || !MayFollow(atFolder.Get(), status.st_uid))
            break;
        const std::string text = LinkText(item.Get());
        const std::string nextName = PosixIO::BaseNameOf(text);
        if (!IsPlainName(nextName))
            break;
        // The way to the link's file is walked as the given one was: a link on it that the rule
        // refuses stops the download.
        PosixIO::Descriptor next;
        const int error = OpenFolderWalked(
            atFolder.Get(), text.find('/') == std::string::npos ? "." : PosixIO::ParentOf(text), links, next);
        if (error == EACCES)
            return error;
        if (error != 0)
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
    inPlace_ = false;
    return found_.IsOpen() ? PosixCopy::IdentityOf(found_.Get(), identity_) : 0;
}

int LocalDownload::OpenFoundForReading() const
{
    if (!carries_) {
        errno = ENOENT;
        return -1;
    }
    return open(PosixIO::SelfPath(found_.Get()).c_str(), O_RDONLY | O_CLOEXEC);
}

int LocalDownload::Descriptor()
{
    if (!open_) {
        errno = EBADF;
        return -1;
    }
    if (file_.IsOpen())
        return file_.Get();
    if (inPlace_) {
        // Without blocking: a FIFO nobody reads fails (ENXIO) rather than waiting for ever.
        file_.Reset(open(PosixIO::SelfPath(found_.Get()).c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!file_.IsOpen())
            return -1;
        const int flags = fcntl(file_.Get(), F_GETFL);
        if (flags < 0 || fcntl(file_.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
            const int error = errno;
            file_.Reset(-1);
            errno = error;
            return -1;
        }
        return file_.Get();
    }
    if (int error = MakeSibling()) {
        errno = error;
        return -1;
    }
    return file_.Get();
}

// Locked while it is ours, so that a later download's clean-up never takes it; a sibling a
// clean-up removed between its making and its lock is made again.
int LocalDownload::MakeSibling()
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string temporary = PosixIO::RandomHiddenName(kStem, kNameTagLength, kSiblingSuffix);
        PosixIO::Descriptor made(PosixIO::RetryInterrupted([&] {
            return openat(folder_.Get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        }));
        if (!made.IsOpen()) {
            if (errno != EEXIST)
                return errno;
            continue;
        }
        struct stat status {};
        if (PosixIO::RetryInterrupted([&] { return flock(made.Get(), LOCK_EX); }) != 0 ||
            fstat(made.Get(), &status) != 0)
            return errno;
        if (status.st_nlink == 0)
            continue;
        held_.Reset(dup(made.Get()));
        if (!held_.IsOpen() || PosixCopy::IdentityOf(made.Get(), made_) != 0) {
            const int error = errno;
            unlinkat(folder_.Get(), temporary.c_str(), 0);
            held_.Reset(-1);
            return error;
        }
        file_ = std::move(made);
        temporary_ = std::move(temporary);
        return 0;
    }
    return EEXIST;
}

int LocalDownload::Write(const void* bytes, size_t length)
{
    const int fd = Descriptor();
    return fd < 0 ? errno : PosixIO::WriteAll(fd, bytes, length);
}

int LocalDownload::Commit(bool replace, bool clearLocked)
{
    if (!open_)
        return EBADF;
    if (inPlace_) {
        // Written into as it stands; nothing takes its name.
        const int error = Descriptor() < 0 ? errno : file_.Close();
        Discard();
        return error;
    }
    if (Descriptor() < 0) {
        const int error = errno;
        Discard();
        return error;
    }
    int error = carries_ ? CarryFrom(found_.Get(), file_.Get())
                         : (fchmod(file_.Get(), 0666 & ~PosixIO::CurrentUmask()) == 0 ? 0 : errno);
    if (error == 0 && clearLocked)
        error = ClearLockedFlag(file_.Get());
    const int closed = file_.Close();
    if (error == 0)
        error = closed;
    if (error == 0)
        error = Place(replace);
    Discard();
    return error;
}

bool LocalDownload::Holds(const std::string& name, const PosixCopy::ItemIdentity& item) const
{
    return IsHeldItemAt(item, folder_.Get(), name.c_str());
}

int LocalDownload::Place(bool replace)
{
    if (!found_.IsOpen()) {
        // The name was free: anything there now came while the download ran.
        const int error = RenameWithoutReplacing(folder_.Get(), temporary_.c_str(), name_.c_str());
        if (error == 0)
            temporary_.clear();
        return error == EEXIST && replace ? ESTALE : error;
    }
    if (!replace)
        return EEXIST;
    const int error = Exchange();
    return NoExchangeHere(error) ? SetAsideAndPlace() : error;
}

// The sibling and the name change places at once; the item then under the sibling's name must be
// the one decided, else it is given back. Another process may be moving items through the name
// meanwhile, so the giving back goes on until the sibling itself is back under its own name: only
// that sibling, or the item decided once it is truly replaced, is ever removed.
int LocalDownload::Exchange()
{
    const int folder = folder_.Get();
    int error = RenameExchange(folder, temporary_.c_str(), name_.c_str());
    if (error != 0)
        return error == ENOENT ? ESTALE : error;
    if (Holds(temporary_, identity_)) {
        unlinkat(folder, temporary_.c_str(), 0);
        temporary_.clear();
        return 0;
    }
    for (int attempt = 0; attempt < kGiveBackAttempts; ++attempt) {
        if (RenameExchange(folder, temporary_.c_str(), name_.c_str()) != 0)
            break;
        if (Holds(temporary_, made_))
            return ESTALE;
    }
    // What the sibling's name holds is not ours: it stays, under a name no clean-up removes.
    const std::string aside = PosixIO::RandomHiddenName(kStem, kNameTagLength, kAsideSuffix);
    if (RenameWithoutReplacing(folder, temporary_.c_str(), aside.c_str()) == 0)
        keptAside_ = aside;
    else
        keptAside_ = temporary_;
    temporary_.clear();
    return ESTALE;
}

// Without an exchange of names: the item decided is first set aside under a hidden name and checked
// there, and the sibling then takes the free name without replacing anything; whatever was set
// aside that is not the item decided goes back. Only once a hard link proved that the sibling can
// take a name without replacing is anything moved.
int LocalDownload::SetAsideAndPlace()
{
    const int folder = folder_.Get();
    const std::string probe = PosixIO::RandomHiddenName(kStem, kNameTagLength, kAsideSuffix);
    if (linkat(folder, temporary_.c_str(), folder, probe.c_str(), 0) != 0)
        return errno == EEXIST ? EAGAIN : EOPNOTSUPP;
    unlinkat(folder, probe.c_str(), 0);
    if (!Holds(name_, identity_))
        return ESTALE;
    // A fresh random name, which nobody has seen: the look before the rename is only for a file
    // system without the no-replace flag.
    const std::string aside = PosixIO::RandomHiddenName(kStem, kNameTagLength, kAsideSuffix);
    if (renameat2(folder, name_.c_str(), folder, aside.c_str(), RENAME_NOREPLACE) != 0) {
        struct stat taken {};
        if (!NoExchangeHere(errno))
            return errno == ENOENT ? ESTALE : errno;
        if (fstatat(folder, aside.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
            return EAGAIN;
        if (renameat(folder, name_.c_str(), folder, aside.c_str()) != 0)
            return errno == ENOENT ? ESTALE : errno;
    }
    if (!Holds(aside, identity_)) {
        PutBack(aside);
        return ESTALE;
    }
    const int error = RenameWithoutReplacing(folder, temporary_.c_str(), name_.c_str());
    if (error != 0) {
        PutBack(aside);
        return error == EEXIST ? ESTALE : error;
    }
    temporary_.clear();
    unlinkat(folder, aside.c_str(), 0);
    return 0;
}

void LocalDownload::PutBack(const std::string& aside)
{
    if (RenameWithoutReplacing(folder_.Get(), aside.c_str(), name_.c_str()) != 0)
        keptAside_ = aside;
}

// Removes only the sibling this download made, and only while its name still holds it.
void LocalDownload::Discard()
{
    file_.Reset(-1);
    if (!temporary_.empty() && folder_.IsOpen() && Holds(temporary_, made_))
        unlinkat(folder_.Get(), temporary_.c_str(), 0);
    temporary_.clear();
    held_.Reset(-1);
    open_ = false;
}

}  // namespace ipworks
