// Implements the clock, the change time and the comparison of an item with its copy that a removal
// of copied items judges by.

#include "CopyJudgement.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "ItemCopy.h"
#include "PosixIO.h"

namespace PosixCopy {

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;
// The longest the coarse clock is waited for; it lags by a tick or two of 1 to 10 ms.
constexpr int kLongestTickWaits = 1000;
constexpr timespec kTickWait{0, 100000};
// FAT keeps modification times in steps of two seconds; exFAT's may be as coarse.
constexpr int64_t kFatStep = 2 * kNanosecondsPerSecond;
constexpr unsigned long kExfatMagic = 0x2011BAB0;
// Longer steps are waited for in naps of this at most, and for no more than a step and a second.
constexpr int64_t kLongestNap = 10000000;
constexpr size_t kCompareChunk = size_t(1) << 18;
// Attributes a copy may lack or hold otherwise: the security labels the system gives each item by
// where it lives. A file's capabilities are carried like any other attribute, and count.
const char kNotCarried[] = "security.";
const char kCarriedSecurity[] = "security.capability";

int64_t TimeOf(const timespec& time)
{
    return int64_t(time.tv_sec) * kNanosecondsPerSecond + time.tv_nsec;
}

int64_t TimeOf(const statx_timestamp& time)
{
    return int64_t(time.tv_sec) * kNanosecondsPerSecond + time.tv_nsec;
}

// Files are dated by the kernel's coarse clock, or by the precise one where the file system keeps
// fine-grained times: never later than the precise clock, never earlier than the coarse one.
int64_t ClockNow(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return TimeOf(now);
}

bool SameAttributes(int first, int second)
{
    std::vector<std::pair<std::string, std::string>> a, b;
    return CarriedAttributes(first, a) && CarriedAttributes(second, b) && a == b;
}

bool SameBytes(int first, int second, uint64_t size)
{
    std::vector<char> a(kCompareChunk), b(kCompareChunk);
    for (uint64_t at = 0; at < size;) {
        const size_t want = size_t(std::min<uint64_t>(kCompareChunk, size - at));
        const ssize_t got = PosixIO::RetryInterrupted([&] { return pread(first, a.data(), want, off_t(at)); });
        if (got <= 0 ||
            PosixIO::RetryInterrupted([&] { return pread(second, b.data(), size_t(got), off_t(at)); }) != got ||
            std::memcmp(a.data(), b.data(), size_t(got)) != 0)
            return false;
        at += uint64_t(got);
    }
    // Nothing was added behind the size both were seen with.
    char more;
    return PosixIO::RetryInterrupted([&] { return pread(first, &more, 1, off_t(size)); }) == 0 &&
           PosixIO::RetryInterrupted([&] { return pread(second, &more, 1, off_t(size)); }) == 0;
}

bool SameLinkText(int first, int second)
{
    char a[4096], b[4096];
    const ssize_t lengthA = readlinkat(first, "", a, sizeof a);
    const ssize_t lengthB = readlinkat(second, "", b, sizeof b);
    return lengthA >= 0 && lengthA == lengthB && std::memcmp(a, b, size_t(lengthA)) == 0;
}

// The time cut down to a whole step.
int64_t Truncated(int64_t time, int64_t step)
{
    return time - ((time % step) + step) % step;
}

// The steps the kernel's own times of an item show: the largest power of ten up to a second that
// divides them all.
int64_t StepShown(const struct statx& status)
{
    const bool birth = (status.stx_mask & STATX_BTIME) != 0;
    int64_t step = kNanosecondsPerSecond;
    while (step > 1 && (status.stx_ctime.tv_nsec % step != 0 || (birth && status.stx_btime.tv_nsec % step != 0)))
        step /= 10;
    return step;
}

int64_t Granularity(int item, const struct statx& status)
{
    struct statfs fileSystem;
    if (fstatfs(item, &fileSystem) == 0 &&
        (fileSystem.f_type == MSDOS_SUPER_MAGIC || (unsigned long)fileSystem.f_type == kExfatMagic))
        return kFatStep;
    return StepShown(status);
}

// What a copy keeps of its source: kind and mode, owner and group, and for all but folders (which
// a removal changes) size, modification time and device numbers. The copy's file system cuts the
// modification time to its own steps.
bool SameStatus(const struct statx& a, const struct statx& b, int64_t copyStep)
{
    if (a.stx_mode != b.stx_mode || a.stx_uid != b.stx_uid || a.stx_gid != b.stx_gid)
        return false;
    if (S_ISDIR(a.stx_mode))
        return true;
    const int64_t modified = TimeOf(a.stx_mtime);
    const int64_t copied = TimeOf(b.stx_mtime);
    return a.stx_size == b.stx_size && (copied == modified || copied == Truncated(modified, copyStep)) &&
           a.stx_rdev_major == b.stx_rdev_major && a.stx_rdev_minor == b.stx_rdev_minor;
}

}  // namespace

bool CarriedAttributes(int fd, std::vector<std::pair<std::string, std::string>>& attributes)
{
    std::vector<char> names(1024);
    ssize_t length;
    while ((length = flistxattr(fd, names.data(), names.size())) < 0 && errno == ERANGE)
        names.resize(names.size() * 4);
    if (length < 0)
        return errno == ENOTSUP;
    for (ssize_t at = 0; at < length;) {
        const std::string name(names.data() + at);
        at += ssize_t(name.size()) + 1;
        if (name.compare(0, sizeof kNotCarried - 1, kNotCarried) == 0 && name != kCarriedSecurity)
            continue;
        std::string value(256, '\0');
        ssize_t size;
        while ((size = fgetxattr(fd, name.c_str(), value.data(), value.size())) < 0 && errno == ERANGE)
            value.resize(value.size() * 4);
        if (size < 0)
            return false;
        value.resize(size_t(size));
        attributes.emplace_back(name, std::move(value));
    }
    std::sort(attributes.begin(), attributes.end());
    return true;
}

int64_t FileClockTick()
{
    // Whatever was written so far is dated at most now; whatever is written once the coarse clock
    // has passed now is dated at least that.
    const int64_t now = ClockNow(CLOCK_REALTIME);
    int64_t coarse = ClockNow(CLOCK_REALTIME_COARSE);
    for (int waited = 0; coarse <= now && waited < kLongestTickWaits; ++waited) {
        nanosleep(&kTickWait, nullptr);
        coarse = ClockNow(CLOCK_REALTIME_COARSE);
    }
    return coarse;
}

int64_t TimeGranularity(int item)
{
    struct statx status {};
    if (statx(item, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_CTIME | STATX_BTIME, &status) != 0)
        return kNanosecondsPerSecond;
    return Granularity(item, status);
}

int64_t FileClockTickOn(int item)
{
    const int64_t step = TimeGranularity(item);
    if (step <= 1)
        return FileClockTick();
    // Whatever was written so far is dated at most now, cut down to a step; whatever is written once
    // the coarse clock has passed the next whole step is dated at least that.
    const int64_t now = ClockNow(CLOCK_REALTIME);
    const int64_t tick = Truncated(now, step) + step;
    for (int64_t coarse = ClockNow(CLOCK_REALTIME_COARSE); coarse < tick && coarse < now + step + kNanosecondsPerSecond;
         coarse = ClockNow(CLOCK_REALTIME_COARSE)) {
        const int64_t nap = std::min(tick - coarse, kLongestNap);
        const timespec wait{time_t(nap / kNanosecondsPerSecond), long(nap % kNanosecondsPerSecond)};
        nanosleep(&wait, nullptr);
    }
    return tick;
}

int64_t ChangeTimeOf(const struct stat& status)
{
    return TimeOf(status.st_ctim);
}

Likeness LikeItsCopy(int folder, const char* name, const struct stat& status, int copyFolder, const char* copyName,
                     mode_t lentMode, mode_t ownMode)
{
    const unsigned char hint = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_UNKNOWN;
    Source copy;
    const int copyError = copy.Open(copyFolder, copyName, hint);
    if (copyError == ENOENT || copyError == ENOTDIR)
        return Likeness::Differs;
    Source original;
    if (copyError != 0 || original.Open(folder, name, hint) != 0)
        return Likeness::Unreadable;
    if (original.Device() != status.st_dev || original.Inode() != status.st_ino)
        return Likeness::Differs;
    struct statx own = original.Status();
    if (lentMode != kModeAsItIs && (own.stx_mode & 07777) == lentMode)
        own.stx_mode = mode_t((own.stx_mode & S_IFMT) | ownMode);
    if (!SameStatus(own, copy.Status(), Granularity(copy.Fd(), copy.Status())))
        return Likeness::Differs;
    if (S_ISLNK(status.st_mode))
        return SameLinkText(original.Fd(), copy.Fd()) ? Likeness::Same : Likeness::Differs;
    if (original.PathOnly() || copy.PathOnly())
        return S_ISREG(status.st_mode) || S_ISDIR(status.st_mode) ? Likeness::Unreadable : Likeness::Same;
    if (!SameAttributes(original.Fd(), copy.Fd()))
        return Likeness::Differs;
    if (!S_ISREG(status.st_mode))
        return Likeness::Same;
    if (!SameBytes(original.Fd(), copy.Fd(), original.Status().stx_size))
        return Likeness::Differs;
    // A write while the bytes were compared dates the file again: it differs from what was compared.
    struct stat after;
    return fstat(original.Fd(), &after) == 0 && ChangeTimeOf(after) == TimeOf(original.Status().stx_ctime)
               ? Likeness::Same
               : Likeness::Differs;
}

int OpenBeneath(int root, const std::string& relative)
{
    if (relative.empty())
        return fcntl(root, F_DUPFD_CLOEXEC, 0);
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
    return int(syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how));
}

}  // namespace PosixCopy
