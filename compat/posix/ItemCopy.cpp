// Implements the copy of single items through descriptors: opening a source by its name in an open
// folder without following a link, making its copy beside others by name in an open folder, data
// with its holes (read under the kernel's read lease where one can be had), and the one routine that
// carries owner, group, attributes, ACLs, mode and times from the open source onto the new item,
// asking the kernel only for what differs.

#include "ItemCopy.h"

#include <dirent.h>
#include <endian.h>
#include <signal.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "AccessLend.h"
#include "PosixIO.h"

namespace PosixCopy {

// Carry, with the source's status as seen last and the times left out when asked.
int CarrySeen(const Source& from, const struct statx& source, int made, int into, const char* name,
              const Creation& creation, unsigned& notKept, bool times = true);

namespace {

constexpr int kFileFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kPathFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
constexpr int kNewFileFlags = O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
constexpr unsigned kStatusMask = STATX_BASIC_STATS | STATX_BTIME;
// Owner-only until complete: whoever opened a copy in progress would keep reading it for good.
constexpr mode_t kNewItemMode = 0600;
constexpr mode_t kNewFolderMode = 0700;
constexpr size_t kKernelCopyChunk = size_t(1) << 30;
// Under a lease the kernel copies this much between two looks at it: a writer who asked for the
// file waits for no more than that.
constexpr size_t kLeasedCopyChunk = size_t(8) << 20;
constexpr size_t kReadCopyBuffer = 131072;
constexpr size_t kAttributeNamesOnStack = 1024;
constexpr size_t kLargestAttribute = 65536;
constexpr int kTemporaryNameTries = 100;
constexpr int kChangedFileTries = 3;
// Up to five seconds for the times of a file cut short to follow its size.
constexpr int kUndatedChangeWaits = 250;
constexpr useconds_t kUndatedChangeWaitMicroseconds = 20000;
constexpr size_t kTemporaryTagLength = 8;
// A writer that has the file open is waited for, a little longer each time, for about three seconds.
constexpr useconds_t kLeaseFirstWait = 1000;
constexpr useconds_t kLeaseLongestWait = 100000;
constexpr useconds_t kLeaseWaitInAll = 3000000;
// Not an error number: a writer asked for the file while it was copied under a lease.
constexpr int kLeaseBroken = -1;

constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr char kDefaultAcl[] = "system.posix_acl_default";
constexpr char kResourceFork[] = "user.org.netatalk.ResourceFork";

using PosixIO::Descriptor;

bool SameItem(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// An item no longer held open may have given its numbers to one made since; the birth time, where
// both looks have it, tells most of them apart before anything is opened or lent.
bool SameItem(const struct statx& a, const struct statx& b)
{
    const bool births = (a.stx_mask & b.stx_mask & STATX_BTIME) != 0;
    return a.stx_ino == b.stx_ino && a.stx_dev_major == b.stx_dev_major && a.stx_dev_minor == b.stx_dev_minor &&
           (!births || (a.stx_btime.tv_sec == b.stx_btime.tv_sec && a.stx_btime.tv_nsec == b.stx_btime.tv_nsec));
}

bool Unsupported(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP;
}

// ---- ACLs, in the kernel's attribute form: a version, then (tag, access, id) entries ----

enum AclTag : uint16_t {
    kAclOwner = 0x01,
    kAclOwningGroup = 0x04,
    kAclMask = 0x10,
    kAclOthers = 0x20,
};
constexpr uint32_t kAclVersion = 2;
constexpr size_t kAclHeader = 4;
constexpr size_t kAclEntry = 8;

struct AclSummary {
    unsigned owner = 0;
    unsigned owningGroup = 0;
    unsigned mask = 7;
    bool hasMask = false;
    unsigned others = 0;

    // The mode bits the list stands for: the mask, where there is one, as the group's.
    mode_t ModeBits() const { return mode_t(owner << 6 | (hasMask ? mask : owningGroup) << 3 | others); }
    // What the owning group may do.
    unsigned OwningGroupAccess() const { return owningGroup & (hasMask ? mask : 7); }
};

uint16_t AclField16(const char* at)
{
    uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return le16toh(value);
}

bool ReadAcl(const char* value, size_t length, AclSummary& summary)
{
    uint32_t version;
    if (length < kAclHeader || (length - kAclHeader) % kAclEntry != 0)
        return false;
    std::memcpy(&version, value, sizeof version);
    if (le32toh(version) != kAclVersion)
        return false;
    for (size_t at = kAclHeader; at < length; at += kAclEntry) {
        const unsigned access = AclField16(value + at + 2) & 7u;
        switch (AclField16(value + at)) {
        case kAclOwner:
            summary.owner = access;
            break;
        case kAclOwningGroup:
            summary.owningGroup = access;
            break;
        case kAclMask:
            summary.mask = access;
            summary.hasMask = true;
            break;
        case kAclOthers:
            summary.others = access;
            break;
        default:
            break;
        }
    }
    return true;
}

// The owning group's entry cut to what others may do: the copy's group is not the source's.
void NarrowOwningGroup(char* value, size_t length, unsigned others)
{
    for (size_t at = kAclHeader; at + kAclEntry <= length; at += kAclEntry) {
        if (AclField16(value + at) != kAclOwningGroup)
            continue;
        const uint16_t narrowed = htole16(uint16_t(AclField16(value + at + 2) & others));
        std::memcpy(value + at + 2, &narrowed, sizeof narrowed);
    }
}

// ---- Attributes ----

// The attribute calls on one item: through its descriptor, or for a path-only descriptor (a node)
// through the /proc entry that leads to exactly that item.
class AttributeAccess {
public:
    AttributeAccess(int fd, bool pathOnly) : fd_(fd), path_(pathOnly ? PosixIO::SelfPath(fd) : std::string()) {}

    ssize_t List(char* names, size_t size) const
    {
        return path_.empty() ? flistxattr(fd_, names, size) : listxattr(path_.c_str(), names, size);
    }
    ssize_t Get(const char* name, char* value, size_t size) const
    {
        return path_.empty() ? fgetxattr(fd_, name, value, size) : getxattr(path_.c_str(), name, value, size);
    }
    int Set(const char* name, const char* value, size_t size) const
    {
        return path_.empty() ? fsetxattr(fd_, name, value, size, 0) : setxattr(path_.c_str(), name, value, size, 0);
    }
    int Remove(const char* name) const
    {
        return path_.empty() ? fremovexattr(fd_, name) : removexattr(path_.c_str(), name);
    }

private:
    int fd_;
    std::string path_;
};

// The names of the source's attributes; empty when it has none (the common case costs one call).
int ListAttributes(const AttributeAccess& source, std::vector<char>& names)
{
    char onStack[kAttributeNamesOnStack];
    ssize_t length = source.List(onStack, sizeof onStack);
    if (length >= 0) {
        names.assign(onStack, onStack + length);
        return 0;
    }
    if (Unsupported(errno)) {
        names.clear();
        return 0;
    }
    while (errno == ERANGE) {
        length = source.List(nullptr, 0);
        if (length < 0)
            break;
        names.resize(size_t(length));
        length = source.List(names.data(), names.size());
        if (length >= 0) {
            names.resize(size_t(length));
            return 0;
        }
    }
    return errno;
}

// What carrying the attributes found out, for the mode that follows.
struct AttributeResult {
    bool hasAccessAcl = false;
    bool accessAclKept = false;
    AclSummary acl;
};

bool IsUserAttribute(const char* name)
{
    return std::strncmp(name, "user.", 5) == 0;
}

// Whether a failure to set this attribute ends the copy (error), leaves it out (notKept), or is
// nothing to report.
int JudgeAttributeFailure(const char* name, size_t length, int error, unsigned& notKept)
{
    if (std::strncmp(name, "system.posix_acl_", 17) == 0) {
        if (!Unsupported(error))
            return error;
        notKept |= kAclNotKept;
        return 0;
    }
    if (IsUserAttribute(name)) {
        // A file system without user attributes loses Finder information quietly, as the File
        // Manager there would; a resource fork with bytes in it is data, and is never lost.
        if (!Unsupported(error) || (std::strcmp(name, kResourceFork) == 0 && length > 0))
            return error;
    }
    // security.* and trusted.* need privileges the copier may not have.
    notKept |= kAttributesNotKept;
    return 0;
}

int CarryAttributes(const AttributeAccess& source, const AttributeAccess& copy, bool isFolder, bool keptGroup,
                    bool handsOutAcls, unsigned& notKept, AttributeResult& result)
{
    std::vector<char> names;
    if (int error = ListAttributes(source, names))
        return error;
    bool hasDefaultAcl = false;
    thread_local std::vector<char> value(kLargestAttribute);
    for (size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const char* name = names.data() + at;
        const ssize_t length = source.Get(name, value.data(), value.size());
        const bool access = std::strcmp(name, kAccessAcl) == 0;
        if (length < 0 && errno == ENODATA)
            continue;  // gone since it was listed
        // One the carrier may not read (a user attribute of a file it may replace but not read)
        // is one it cannot keep; the rest still go over.
        const bool unreadable = length < 0 && (errno == EACCES || errno == EPERM);
        if (length < 0 && !unreadable)
            return errno;
        if (unreadable && !access) {
            notKept |= kAttributesNotKept;
            continue;
        }
        hasDefaultAcl = hasDefaultAcl || std::strcmp(name, kDefaultAcl) == 0;
        if (access) {
            result.hasAccessAcl = true;
            // One that cannot be read is not carried: the mode then gives only what its owning
            // group had.
            if (unreadable || !ReadAcl(value.data(), size_t(length), result.acl)) {
                notKept |= kAclNotKept;
                continue;
            }
            if (!keptGroup)
                NarrowOwningGroup(value.data(), size_t(length), result.acl.others);
        }
        if (copy.Set(name, value.data(), size_t(length)) == 0) {
            result.accessAclKept = result.accessAclKept || access;
            continue;
        }
        if (int error = JudgeAttributeFailure(name, size_t(length), errno, notKept))
            return error;
    }
    // What the destination folder handed out is not the source's.
    if (handsOutAcls) {
        if (!result.hasAccessAcl && copy.Remove(kAccessAcl) != 0 && errno != ENODATA && !Unsupported(errno))
            return errno;
        if (isFolder && !hasDefaultAcl && copy.Remove(kDefaultAcl) != 0 && errno != ENODATA && !Unsupported(errno))
            return errno;
    }
    return 0;
}

// ---- Owner, mode, times ----

int ChangeOwner(int fd, bool pathOnly, uid_t user, gid_t group)
{
    const int result = pathOnly ? fchownat(fd, "", user, group, AT_EMPTY_PATH) : fchown(fd, user, group);
    return result == 0 ? 0 : errno;
}

// Gives the copy the source's owner and group where the copier may; keptUser and keptGroup say
// what it has.
int CarryOwner(int fd, bool pathOnly, const struct statx& source, const Creation& creation, bool& keptUser,
               bool& keptGroup)
{
    keptUser = source.stx_uid == creation.uid;
    keptGroup = source.stx_gid == creation.gid;
    if (keptUser && keptGroup)
        return 0;
    const int error = ChangeOwner(fd, pathOnly, source.stx_uid, source.stx_gid);
    if (error == 0) {
        keptUser = keptGroup = true;
        return 0;
    }
    if (error != EPERM && error != EINVAL)
        return error;
    // The group alone, where the copier belongs to it.
    if (!keptGroup && ChangeOwner(fd, pathOnly, uid_t(-1), source.stx_gid) == 0)
        keptGroup = true;
    return 0;
}

// The source's mode, less what would give someone an access the source did not give them.
mode_t WantedMode(const struct statx& source, bool keptUser, bool keptGroup, const AttributeResult& attributes)
{
    mode_t mode = source.stx_mode & 07777;
    if (!keptUser)
        mode &= ~mode_t(S_ISUID);
    if (!keptGroup)
        mode &= ~mode_t(S_ISGID);
    const bool aclHolds = attributes.hasAccessAcl && attributes.accessAclKept;
    // Without its ACL the group bits (the ACL's mask) would reach the owning group in full.
    if (attributes.hasAccessAcl && !aclHolds)
        mode = (mode & ~mode_t(070)) | mode_t(attributes.acl.OwningGroupAccess() & (mode >> 3) & 7) << 3;
    // Another group than the source's may do only what anybody may.
    if (!keptGroup && !aclHolds)
        mode = (mode & ~mode_t(070)) | ((mode >> 3) & mode & 7) << 3;
    return mode;
}

int CarryTimes(const struct statx& source, int made, int into, const char* name)
{
    const struct timespec times[2] = {{time_t(source.stx_atime.tv_sec), long(source.stx_atime.tv_nsec)},
                                      {time_t(source.stx_mtime.tv_sec), long(source.stx_mtime.tv_nsec)}};
    const int result = made >= 0 ? futimens(made, times) : utimensat(into, name, times, AT_SYMLINK_NOFOLLOW);
    return result == 0 ? 0 : errno;
}

// ---- Data ----

// The kernel tells the holder of a lease that a writer asks for the file by a signal to the thread
// that took it: the descriptor's signal, which giving a lease up puts back to SIGIO. The copy looks
// for a break itself and wants no signal, so each lease is taken with a signal whose action here is
// to be ignored, unblocked in this thread meanwhile: the kernel then discards it as it is sent, and
// it is never queued nor handled. Once held, the lease names nobody to signal at all.
constexpr int kIgnoredByDefault[] = {SIGURG, SIGWINCH};

// Such a signal, looked at before every lease (the program or a child may have taken one for a
// handler of its own since): 0 when there is none, and then no lease is taken.
int IgnoredSignal()
{
    for (const int signal : kIgnoredByDefault) {
        struct sigaction now {};
        if (sigaction(signal, nullptr, &now) == 0 && (now.sa_handler == SIG_DFL || now.sa_handler == SIG_IGN))
            return signal;
    }
    return 0;
}

// F_SETLEASE with `signal` as the descriptor's signal, the signal unblocked in this thread until the
// lease names nobody: 0, or the error number of the lease.
int LeaseWith(int fd, int signal)
{
    sigset_t only, before;
    sigemptyset(&only);
    sigaddset(&only, signal);
    if (pthread_sigmask(SIG_UNBLOCK, &only, &before) != 0)
        return EINVAL;
    const int error = fcntl(fd, F_SETSIG, signal) == 0 && fcntl(fd, F_SETLEASE, F_RDLCK) == 0 ? 0 : errno;
    // The lease made this thread the one to signal; with none (which cannot be refused), a later
    // break reaches nobody.
    if (error == 0)
        fcntl(fd, F_SETOWN, 0);
    if (sigismember(&before, signal) == 1)
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return error;
}

// The kernel's read lease on a file open for reading: granted only while nobody has the file open
// for writing (a shared writable mapping included), and broken by anyone who opens it for writing
// or truncates it, who then waits until the holder lets go. Where none can be had (a file neither
// the copier's nor a CAP_LEASE holder's, a file system without leases) the copy looks again after
// each pass instead.
class ReadLease {
public:
    explicit ReadLease(int fd) : fd_(fd) {}
    ~ReadLease() = default;
    ReadLease(const ReadLease&) = delete;
    ReadLease& operator=(const ReadLease&) = delete;

    // Takes the lease, waiting a little for a writer that has the file open: 0 when held or when
    // none can be had (Held tells), EAGAIN when a writer kept it open throughout, or the error.
    int Take()
    {
        passBegun_ = false;
        if (!possible_)
            return 0;
        const int signal = IgnoredSignal();
        if (signal == 0) {
            possible_ = false;
            return 0;
        }
        useconds_t wait = kLeaseFirstWait;
        for (useconds_t waited = 0;; waited += wait, wait = std::min(wait * 2, kLeaseLongestWait)) {
            const int error = LeaseWith(fd_, signal);
            if (error == 0) {
                held_ = true;
                return 0;
            }
            if (error == EACCES || error == EINVAL || error == ENOSYS || Unsupported(error)) {
                possible_ = false;
                return 0;
            }
            if (error != EAGAIN && error != EINTR)
                return error;
            if (waited >= kLeaseWaitInAll)
                return EAGAIN;
            usleep(wait);
        }
    }
    bool Held() const { return held_; }
    // Whether a writer asked for the file since it was taken; the lease is then given up at once,
    // so that the writer waits for no more than the buffer in hand.
    bool Broken()
    {
        if (!held_ || fcntl(fd_, F_GETLEASE) == F_RDLCK)
            return false;
        fcntl(fd_, F_SETLEASE, F_UNLCK);
        held_ = false;
        return true;
    }
    // Before each buffer of a pass: kLeaseBroken when a writer asked for the file since the one
    // before (the first costs nothing), or 0.
    int BeforeBuffer()
    {
        const bool between = passBegun_;
        passBegun_ = true;
        return between && Broken() ? kLeaseBroken : 0;
    }

private:
    int fd_;
    bool possible_ = true;
    bool held_ = false;
    bool passBegun_ = false;
};

bool KernelCannotCopy(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || Unsupported(error) || error == EBADF ||
           error == ETXTBSY || error == EOVERFLOW;
}

int CopyByReading(int from, int to, off_t at, off_t end, ReadLease& lease)
{
    thread_local std::vector<char> buffer(kReadCopyBuffer);
    while (at < end) {
        if (int broken = lease.BeforeBuffer())
            return broken;
        size_t read = 0;
        const size_t want = size_t(std::min<off_t>(end - at, off_t(buffer.size())));
        if (int error = PosixIO::ReadFullyAt(from, buffer.data(), want, at, read))
            return error;
        if (read == 0)
            return 0;  // the file ended early
        size_t written = 0;
        if (int error = PosixIO::WriteAllAt(to, buffer.data(), read, at, written))
            return error;
        at += off_t(read);
    }
    return 0;
}

// The bytes [at, end) at the same offsets: the kernel moves what it can.
int CopyRange(int from, int to, off_t at, off_t end, ReadLease& lease)
{
    const loff_t chunk = loff_t(lease.Held() ? kLeasedCopyChunk : kKernelCopyChunk);
    loff_t in = at;
    loff_t out = at;
    while (in < end) {
        if (int broken = lease.BeforeBuffer())
            return broken;
        const ssize_t moved = copy_file_range(from, &in, to, &out, size_t(std::min<loff_t>(end - in, chunk)), 0);
        if (moved > 0)
            continue;
        if (moved == 0)
            return 0;  // the file ended early
        if (errno == EINTR)
            continue;
        if (!KernelCannotCopy(errno))
            return errno;
        return CopyByReading(from, to, off_t(in), end, lease);
    }
    return 0;
}

// Only the data segments; the gaps stay holes, and the size comes last.
int CopySparse(int from, int to, off_t size, ReadLease& lease)
{
    off_t at = 0;
    while (at < size) {
        const off_t data = lseek(from, at, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO)
                break;  // a hole up to the end
            if (errno != EINVAL && !Unsupported(errno))
                return errno;
            if (int error = CopyRange(from, to, at, size, lease))  // no holes to find here
                return error;
            break;
        }
        off_t hole = lseek(from, data, SEEK_HOLE);
        if (hole < 0)
            return errno;
        hole = std::min(hole, size);
        if (int error = CopyRange(from, to, data, hole, lease))
            return error;
        at = hole;
    }
    return ftruncate(to, size) == 0 ? 0 : errno;
}

// Every byte of the open regular file to the open new file, holes left as holes; under a lease,
// kLeaseBroken as soon as a writer asked for the file.
int CopyDataLeased(int from, int to, const struct statx& status, ReadLease& lease)
{
    const off_t size = off_t(status.stx_size);
    if (size == 0)
        return 0;
    // Fewer blocks than bytes: there are holes to keep.
    if (off_t(status.stx_blocks) * 512 < size)
        return CopySparse(from, to, size, lease);
    return CopyRange(from, to, 0, size, lease);
}

// ---- Making copies ----

int ReadLinkText(int fd, const struct statx& status, std::string& text)
{
    size_t size = status.stx_size > 0 ? size_t(status.stx_size) + 1 : size_t(PATH_MAX);
    for (;;) {
        text.resize(size);
        const ssize_t length = readlinkat(fd, "", text.data(), text.size());
        if (length < 0)
            return errno;
        if (size_t(length) < text.size()) {
            text.resize(size_t(length));
            return 0;
        }
        size *= 2;  // it grew since it was looked at
    }
}

// The copy is gone again when its metadata could not be carried.
int CarryOrRemove(const Source& from, int into, const char* name, const Creation& creation, unsigned& notKept)
{
    const int error = Carry(from, -1, into, name, creation, notKept);
    if (error != 0)
        unlinkat(into, name, 0);
    return error;
}

bool SameTimesSeen(const struct statx& a, const struct statx& b)
{
    return a.stx_mtime.tv_sec == b.stx_mtime.tv_sec && a.stx_mtime.tv_nsec == b.stx_mtime.tv_nsec &&
           a.stx_ctime.tv_sec == b.stx_ctime.tv_sec && a.stx_ctime.tv_nsec == b.stx_ctime.tv_nsec;
}

bool SameContentsSeen(const struct statx& a, const struct statx& b)
{
    return a.stx_size == b.stx_size && SameTimesSeen(a, b);
}

// A file cut short has its new size at once but its new times only once its blocks are freed,
// which takes a while for a large one: a look whose size fell while its times did not is of a
// change still under way, and waits (EAGAIN when too long) for the times that date it. A write
// dates the file before it grows it, so a file grown within the same clock tick has its times.
int LookOnceDated(int from, const struct statx& seen, struct statx& now)
{
    for (int wait = 0;; ++wait) {
        if (statx(from, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, kStatusMask, &now) != 0)
            return errno;
        if (now.stx_size >= seen.stx_size || !SameTimesSeen(now, seen))
            return 0;
        if (wait == kUndatedChangeWaits)
            return EAGAIN;
        usleep(kUndatedChangeWaitMicroseconds);
    }
}

// The data of the open file as one whole version of it, and `seen` what it was then. Under a read
// lease nobody can change it unseen: what it is once the lease is held is copied, and a pass during
// which a writer asked for the file is given up at once and made again. Without one it is looked
// at again after each pass: a file that grew, shrank or was written meanwhile is copied again as it
// is now. One that keeps changing, or that a writer keeps open for the whole wait for the lease,
// fails the copy (EAGAIN) rather than arrive as a part of itself dated as the whole.
int CopyUnchangedData(int from, int to, struct statx& seen)
{
    ReadLease lease(from);
    for (int attempt = 0; attempt < kChangedFileTries; ++attempt) {
        if (attempt > 0 && ftruncate(to, 0) != 0)
            return errno;
        if (int error = lease.Take())
            return error;
        if (lease.Held() && statx(from, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, kStatusMask, &seen) != 0)
            return errno;
        const int error = CopyDataLeased(from, to, seen, lease);
        if (error == kLeaseBroken)
            continue;
        if (error != 0)
            return error;
        // The lease goes with the descriptor's close.
        if (lease.Held()) {
            if (!lease.Broken())
                return 0;
            continue;
        }
        struct statx now;
        if (int error = LookOnceDated(from, seen, now))
            return error;
        if (SameContentsSeen(now, seen))
            return 0;
        seen = now;
    }
    return EAGAIN;
}

int MakeFileCopy(const Source& from, int into, const char* name, const Creation& creation, unsigned& notKept)
{
    Descriptor copy(openat(into, name, kNewFileFlags, kNewItemMode));
    if (!copy.IsOpen())
        return errno;
    struct statx seen = from.Status();
    int error = CopyUnchangedData(from.Fd(), copy.Get(), seen);
    if (error == 0)
        error = CarrySeen(from, seen, copy.Get(), into, name, creation, notKept);
    const int closed = copy.Close();
    if (error == 0)
        error = closed;
    if (error != 0)
        unlinkat(into, name, 0);
    return error;
}

}  // namespace

// ---- Source ----

dev_t Source::Device() const
{
    return makedev(status_.stx_dev_major, status_.stx_dev_minor);
}

Source::~Source()
{
    Close();
}

Source::Source(Source&& other) noexcept
    : fd_(std::move(other.fd_)),
      pathOnly_(other.pathOnly_),
      status_(other.status_),
      lend_(std::move(other.lend_)),
      lent_(std::exchange(other.lent_, false))
{
}

Source& Source::operator=(Source&& other) noexcept
{
    if (this != &other) {
        Close();
        fd_ = std::move(other.fd_);
        pathOnly_ = other.pathOnly_;
        status_ = other.status_;
        lend_ = std::move(other.lend_);
        lent_ = std::exchange(other.lent_, false);
    }
    return *this;
}

void Source::Close()
{
    if (lent_ && fd_.IsOpen())
        GiveBack(fd_.Get(), lend_);
    lent_ = false;
    fd_.Reset(-1);
}

void Source::KeepOpenable()
{
    if (lent_ || !S_ISDIR(status_.stx_mode) || status_.stx_uid != geteuid() ||
        faccessat(fd_.Get(), "", R_OK | X_OK, AT_EACCESS | AT_EMPTY_PATH) == 0)
        return;
    // The status keeps the folder's own mode; without a lend its entries fail to open, named.
    Lend lend;
    if (LendAccess(fd_.Get(), S_IRUSR | S_IXUSR, lend) == 0 && lend.lent != lend.mode) {
        lend_ = std::move(lend);
        lent_ = true;
    }
}

int Source::Look()
{
    return statx(fd_.Get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, kStatusMask, &status_) == 0 ? 0 : errno;
}

int Source::Open(int folder, const char* name, unsigned char hint)
{
    Close();
    if (hint == DT_REG || hint == DT_DIR) {
        fd_.Reset(openat(folder, name, hint == DT_DIR ? kFolderFlags : kFileFlags));
        pathOnly_ = false;
        if (fd_.IsOpen()) {
            const int error = LookOrClose();
            if (error == 0)
                KeepOpenable();
            return error;
        }
        // Swapped for another kind since it was listed (a link among them), or one its owner may
        // not read: looked at as it is now.
        if (errno != ELOOP && errno != ENOTDIR && errno != ENXIO && errno != EACCES)
            return errno;
    }
    fd_.Reset(openat(folder, name, kPathFlags));
    pathOnly_ = true;
    if (!fd_.IsOpen())
        return errno;
    if (int error = LookOrClose())
        return error;
    if (!S_ISREG(status_.stx_mode) && !S_ISDIR(status_.stx_mode))
        return 0;
    return OpenForReading(folder, name);
}

int Source::OpenForMetadata(const std::string& path)
{
    Close();
    fd_.Reset(open(path.c_str(), O_PATH | O_CLOEXEC));
    pathOnly_ = true;
    return fd_.IsOpen() ? LookOrClose() : errno;
}

// A file or folder found through a path-only look is opened for reading: the very item, through
// its /proc entry, or where that is missing by its name again, checked to be the same item. Where
// its owner may not read it, the owner's read access is lent (noted first in the lend book in use,
// so that a kill in between leaves a note): to a file for the open only, to a folder, with search,
// while it is open.
int Source::OpenForReading(int folder, const char* name)
{
    const bool isFolder = S_ISDIR(status_.stx_mode);
    const int flags = (isFolder ? kFolderFlags : kFileFlags) & ~O_NOFOLLOW;
    const auto openAgain = [&] {
        const int fd = open(PosixIO::SelfPath(fd_.Get()).c_str(), flags);
        return fd < 0 && errno == ENOENT && name != nullptr ? openat(folder, name, flags | O_NOFOLLOW) : fd;
    };
    int readFd = openAgain();
    int error = readFd < 0 ? errno : 0;
    Lend lend;
    bool lent = false;
    if (error == EACCES && status_.stx_uid == geteuid() &&
        LendAccess(fd_.Get(), S_IRUSR | (isFolder ? S_IXUSR : 0), lend) == 0 && lend.lent != lend.mode) {
        readFd = openAgain();
        error = readFd < 0 ? errno : 0;
        lent = isFolder && readFd >= 0;
        if (!lent)
            GiveBack(fd_.Get(), lend);
    }
    struct statx again;
    if (readFd >= 0 &&
        (statx(readFd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, kStatusMask, &again) != 0 || !SameItem(again, status_)))
        error = ESTALE;
    if (error != 0) {
        if (lent)
            GiveBack(fd_.Get(), lend);
        if (readFd >= 0)
            PosixIO::CloseDescriptor(readFd);
        Close();
        return error;
    }
    fd_.Reset(readFd);
    pathOnly_ = false;
    status_ = again;
    if (lent) {
        status_.stx_mode = mode_t((status_.stx_mode & S_IFMT) | lend.mode);
        lend_ = std::move(lend);
        lent_ = true;
    }
    KeepOpenable();
    return 0;
}

int Source::Reopen(int pathOnly)
{
    struct statx now;
    if (statx(pathOnly, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &now) != 0 ||
        !SameItem(now, status_)) {
        PosixIO::CloseDescriptor(pathOnly);
        return ESTALE;
    }
    // What was seen at the first look stays what the copy takes over.
    const struct statx seen = status_;
    Close();
    fd_.Reset(pathOnly);
    pathOnly_ = true;
    const int error = OpenForReading(-1, nullptr);
    status_ = seen;
    return error;
}

int Source::LookOrClose()
{
    const int error = Look();
    if (error != 0)
        Close();
    return error;
}

int Source::OpenPath(const std::string& path)
{
    const std::string name = PosixIO::BaseNameOf(path);
    if (name.empty() || name == "." || name == "..") {
        Close();
        fd_.Reset(open(path.c_str(), kFolderFlags & ~O_NOFOLLOW));
        pathOnly_ = false;
        const int error = fd_.IsOpen() ? Look() : errno;
        if (error == 0)
            KeepOpenable();
        return error;
    }
    Descriptor folder(open(PosixIO::ParentOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen())
        return errno;
    return Open(folder.Get(), name.c_str(), DT_UNKNOWN);
}

// ---- The copy ----

Creation CreationIn(int folder)
{
    Creation creation;
    creation.uid = geteuid();
    creation.gid = getegid();
    struct stat status;
    const bool handsOutGroup = fstat(folder, &status) == 0 && (status.st_mode & S_ISGID) != 0;
    if (handsOutGroup)
        creation.gid = status.st_gid;
    creation.handsOutAcls = fgetxattr(folder, kDefaultAcl, nullptr, 0) > 0;
    if (!creation.handsOutAcls) {
        const mode_t mask = PosixIO::CurrentUmask();
        creation.itemMode = kNewItemMode & ~mask;
        creation.folderMode = (kNewFolderMode & ~mask) | (handsOutGroup ? S_ISGID : 0);
    }
    return creation;
}

int Carry(const Source& from, int made, int into, const char* name, const Creation& creation, unsigned& notKept)
{
    return CarrySeen(from, from.Status(), made, into, name, creation, notKept);
}

int CarryAllButTimes(const Source& from, int made, const Creation& creation, unsigned& notKept)
{
    return CarrySeen(from, from.Status(), made, -1, nullptr, creation, notKept, false);
}

int CarrySeen(const Source& from, const struct statx& source, int made, int into, const char* name,
              const Creation& creation, unsigned& notKept, bool times)
{
    const bool isLink = S_ISLNK(source.stx_mode);
    // A link or node is changed through a path-only descriptor of its own, checked to be one this
    // copier made, so that nothing swapped in under its name is changed instead.
    Descriptor node;
    if (made < 0) {
        node.Reset(openat(into, name, kPathFlags));
        struct stat status;
        if (!node.IsOpen() || fstat(node.Get(), &status) != 0)
            return errno;
        if ((status.st_mode & S_IFMT) != (source.stx_mode & S_IFMT) || status.st_uid != creation.uid)
            return ESTALE;
    }
    const bool pathOnly = made < 0;
    const int target = pathOnly ? node.Get() : made;

    bool keptUser = true;
    bool keptGroup = true;
    if (int error = CarryOwner(target, pathOnly, source, creation, keptUser, keptGroup))
        return error;
    AttributeResult attributes;
    // Links carry no attributes here: the kernel takes none from users on them.
    if (!isLink) {
        const AttributeAccess sourceAttributes(from.Fd(), from.PathOnly());
        const AttributeAccess copyAttributes(target, pathOnly);
        if (int error = CarryAttributes(sourceAttributes, copyAttributes, S_ISDIR(source.stx_mode), keptGroup,
                                        creation.handsOutAcls, notKept, attributes))
            return error;
    }
    if (!keptUser)
        notKept |= kOwnerNotKept;
    if (!keptGroup)
        notKept |= kGroupNotKept;

    if (!isLink) {
        const mode_t wanted = WantedMode(source, keptUser, keptGroup, attributes);
        mode_t madeMode = S_ISDIR(source.stx_mode) ? creation.folderMode : creation.itemMode;
        if (attributes.accessAclKept && madeMode != Creation::kUnknownMode)
            madeMode = (madeMode & ~mode_t(0777)) | attributes.acl.ModeBits();
        if (madeMode != wanted)
            if (int error = PosixIO::ChangeModeOf(target, wanted))
                return error;
    }
    return times ? CarryTimes(source, made, into, name) : 0;
}

int MakeCopy(const Source& from, int into, const char* name, const Creation& creation, unsigned& notKept,
             std::string* linkText)
{
    const struct statx& status = from.Status();
    switch (status.stx_mode & S_IFMT) {
    case S_IFREG:
        return MakeFileCopy(from, into, name, creation, notKept);
    case S_IFLNK: {
        std::string text;
        if (int error = ReadLinkText(from.Fd(), status, text))
            return error;
        if (symlinkat(text.c_str(), into, name) != 0)
            return errno;
        if (linkText != nullptr)
            *linkText = text;
        return CarryOrRemove(from, into, name, creation, notKept);
    }
    case S_IFIFO:
        if (mkfifoat(into, name, kNewItemMode) != 0)
            return errno;
        return CarryOrRemove(from, into, name, creation, notKept);
    case S_IFSOCK:
    case S_IFCHR:
    case S_IFBLK:
        // A device node needs a privilege an ordinary copier lacks: EPERM then ends the copy.
        if (mknodat(into, name, (status.stx_mode & S_IFMT) | kNewItemMode,
                    makedev(status.stx_rdev_major, status.stx_rdev_minor)) != 0)
            return errno;
        return CarryOrRemove(from, into, name, creation, notKept);
    default:
        return EISDIR;
    }
}

int MakePrivateFolder(int into, const char* name, int& made)
{
    made = -1;
    if (mkdirat(into, name, kNewFolderMode) != 0)
        return errno;
    Descriptor folder(openat(into, name, kFolderFlags));
    struct stat status;
    if (!folder.IsOpen() || fstat(folder.Get(), &status) != 0)
        return errno;
    // Only the folder just made: another one swapped in under its name is not filled.
    if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid())
        return EEXIST;
    // What the folder above hands out (a default ACL and the access it gives) is not handed on: the
    // folder fills privately, and its own ACLs come from its source once it is complete.
    bool changed = false;
    for (const char* acl : {kDefaultAcl, kAccessAcl}) {
        if (fremovexattr(folder.Get(), acl) == 0)
            changed = true;
        else if (errno != ENODATA && !Unsupported(errno))
            return errno;
    }
    if ((changed || (status.st_mode & 0777) != kNewFolderMode) && fchmod(folder.Get(), kNewFolderMode) != 0)
        return errno;
    made = folder.Release();
    return 0;
}

int CopyItemTo(const Source& from, int into, const char* name, bool replace, unsigned& notKept)
{
    if (from.IsFolder())
        return EISDIR;
    const Creation creation = CreationIn(into);
    std::string temporary;
    int error = EEXIST;
    for (int attempt = 0; attempt < kTemporaryNameTries && error == EEXIST; ++attempt) {
        temporary = PosixIO::RandomHiddenName(".copy-", kTemporaryTagLength);
        error = MakeCopy(from, into, temporary.c_str(), creation, notKept);
    }
    if (error != 0)
        return error;
    if (replace)
        error = renameat(into, temporary.c_str(), into, name) == 0 ? 0 : errno == EISDIR ? EEXIST : errno;
    else
        error = PosixIO::RenameNoReplaceAt(into, temporary.c_str(), into, name);
    if (error != 0)
        unlinkat(into, temporary.c_str(), 0);
    return error;
}

int PlaceCopy(int folder, const char* temporary, const char* name, std::string& setAside)
{
    setAside.clear();
    struct stat copy;
    struct stat there;
    if (fstatat(folder, temporary, &copy, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (fstatat(folder, name, &there, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return errno;
        return PosixIO::RenameNoReplaceAt(folder, temporary, folder, name);
    }
    if (!S_ISDIR(copy.st_mode) && !S_ISDIR(there.st_mode))
        return renameat(folder, temporary, folder, name) == 0 ? 0 : errno;
    int error = EEXIST;
    for (int attempt = 0; attempt < kTemporaryNameTries && error == EEXIST; ++attempt) {
        setAside = PosixIO::RandomHiddenName(".copy-", kTemporaryTagLength, ".old");
        error = PosixIO::RenameNoReplaceAt(folder, name, folder, setAside.c_str());
    }
    if (error != 0) {
        setAside.clear();
        return error;
    }
    error = PosixIO::RenameNoReplaceAt(folder, temporary, folder, name);
    // Put back; where even that fails, setAside tells the caller where the old item is.
    if (error != 0 && PosixIO::RenameNoReplaceAt(folder, setAside.c_str(), folder, name) == 0)
        setAside.clear();
    return error;
}

int CopyData(int from, int to, const struct statx& status)
{
    ReadLease none(-1);
    return CopyDataLeased(from, to, status, none);
}

int HoldsItem(const std::string& folder, const std::string& item, bool& holds)
{
    holds = false;
    struct stat outer;
    if (lstat(folder.c_str(), &outer) != 0)
        return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
    if (!S_ISDIR(outer.st_mode))
        return 0;
    // Up from the folder the item lies in, by "..", to the root (which is its own parent).
    Descriptor at(open(PosixIO::ParentOf(item).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!at.IsOpen())
        return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
    struct stat current;
    if (fstat(at.Get(), &current) != 0)
        return errno;
    for (;;) {
        if (SameItem(current, outer)) {
            holds = true;
            return 0;
        }
        Descriptor up(openat(at.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat above;
        if (!up.IsOpen() || fstat(up.Get(), &above) != 0)
            return errno;
        if (SameItem(above, current))
            return 0;
        at.Reset(up.Release());
        current = above;
    }
}

}  // namespace PosixCopy
