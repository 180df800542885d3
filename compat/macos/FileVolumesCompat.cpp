// Implements the mounted volumes from the kernel's mount table: the root first, then the mount
// points directly below /Volumes, with their names and reference numbers. The table is read again
// only when the kernel reports a mount change.

#include "FileVolumesCompat.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <sstream>

#include "compat/posix/PosixIO.h"

namespace {

const char kMountInfoPath[] = "/proc/self/mountinfo";
const char kVolumesFolder[] = "/Volumes/";
const char kFallbackBootName[] = "Root";  // for a root whose mount source gives no name
constexpr size_t kFixedFields = 6;        // id, parent, device, root, mount point, options

using VolumeTable = std::shared_ptr<const std::vector<FSCompatVolume>>;

struct Injected {
    std::mutex mutex;
    VolumeTable volumes;
};

Injected& TheInjected()
{
    static Injected* const injected = new Injected;
    return *injected;
}

bool IsOctalDigit(char c)
{
    return c >= '0' && c <= '7';
}

// mountinfo writes space, tab, newline and backslash as "\ooo".
std::string Unescape(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        const bool escaped = field[i] == '\\' && i + 3 < field.size() && field[i + 1] <= '3' &&
                             IsOctalDigit(field[i + 1]) && IsOctalDigit(field[i + 2]) && IsOctalDigit(field[i + 3]);
        if (escaped) {
            out.push_back(char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (in >> field)
        fields.push_back(field);
    return fields;
}

// A folder name on disk as the File Manager shows it.
std::string ShownName(std::string name)
{
    for (char& c : name) {
        if (c == ':')
            c = '/';
    }
    return name;
}

bool IsShowable(const std::string& name)
{
    HFSUniStr255 units;
    return FSCompatEncodeName(name, units) == 0;
}

std::string BootNameOfSource(const std::string& source)
{
    std::string name = source;
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    const size_t slash = name.rfind('/');
    name = ShownName(slash == std::string::npos ? name : name.substr(slash + 1));
    return name.empty() || !IsShowable(name) ? std::string(kFallbackBootName) : name;
}

// The root first; a table that lacks it gets the fallback root.
std::vector<FSCompatVolume> WithRootFirst(const std::vector<FSCompatVolume>& volumes)
{
    std::vector<FSCompatVolume> ordered;
    for (const FSCompatVolume& volume : volumes) {
        if (volume.mountPoint == "/" && ordered.empty())
            ordered.push_back(volume);
    }
    if (ordered.empty())
        ordered.push_back(FSCompatVolume{kFallbackBootName, "/"});
    for (const FSCompatVolume& volume : volumes) {
        if (volume.mountPoint != "/")
            ordered.push_back(volume);
    }
    return ordered;
}

// The machine's table, kept while the mounts stay as they are: poll() on an open mountinfo
// reports POLLPRI once for every change of the mounts after the file was opened or last polled.
// Without the file open the table is read anew each time.
class MachineVolumes {
public:
    VolumeTable Get()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (!volumes_ || MountsMayHaveChanged())
            volumes_ = std::make_shared<const std::vector<FSCompatVolume>>(FSCompatParseMountInfo(ReadMountInfo()));
        return volumes_;
    }

    // A child made by fork() would share the open file, and with it the change reports, with its
    // parent: the child drops both and opens the file anew.
    void LockForFork() { mutex_.lock(); }
    void UnlockInParent() { mutex_.unlock(); }
    void ForgetInChild()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
        volumes_.reset();
        mutex_.unlock();
    }

private:
    bool MountsMayHaveChanged()
    {
        if (fd_ < 0)
            return true;
        struct pollfd watch = {fd_, POLLPRI, 0};
        const int ready = poll(&watch, 1, 0);
        return ready < 0 || (ready > 0 && (watch.revents & (POLLPRI | POLLERR | POLLNVAL)) != 0);
    }

    // A failed reading closes the file, so that the next call reads again.
    std::string ReadMountInfo()
    {
        if (fd_ < 0)
            fd_ = open(kMountInfoPath, O_RDONLY | O_CLOEXEC);
        std::string text;
        if (fd_ < 0)
            return text;
        const bool failed = lseek(fd_, 0, SEEK_SET) != 0 || PosixIO::ReadToEnd(fd_, text) != 0;
        if (failed) {
            close(fd_);
            fd_ = -1;
        }
        return text;
    }

    std::mutex mutex_;
    int fd_ = -1;
    VolumeTable volumes_;
};

// Never destroyed, so that calls made while the program ends still find it.
MachineVolumes* machineVolumes = nullptr;

void BeforeFork()
{
    machineVolumes->LockForFork();
}

void AfterForkInParent()
{
    machineVolumes->UnlockInParent();
}

void AfterForkInChild()
{
    machineVolumes->ForgetInChild();
}

MachineVolumes& TheMachineVolumes()
{
    static MachineVolumes* const machine = [] {
        machineVolumes = new MachineVolumes;
        pthread_atfork(&BeforeFork, &AfterForkInParent, &AfterForkInChild);
        return machineVolumes;
    }();
    return *machine;
}

}  // namespace

std::vector<FSCompatVolume> FSCompatParseMountInfo(const std::string& text)
{
    std::vector<FSCompatVolume> volumes;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::vector<std::string> fields = Fields(line);
        size_t separator = kFixedFields;
        while (separator < fields.size() && fields[separator] != "-")
            ++separator;
        if (separator + 2 >= fields.size())
            continue;
        const std::string mountPoint = Unescape(fields[4]);
        FSCompatVolume volume;
        if (mountPoint == "/") {
            volume = FSCompatVolume{BootNameOfSource(Unescape(fields[separator + 2])), mountPoint};
        } else {
            if (mountPoint.compare(0, sizeof kVolumesFolder - 1, kVolumesFolder) != 0)
                continue;
            const std::string folder = mountPoint.substr(sizeof kVolumesFolder - 1);
            if (folder.empty() || folder.find('/') != std::string::npos || !IsShowable(ShownName(folder)))
                continue;
            volume = FSCompatVolume{ShownName(folder), mountPoint};
        }
        // A mount over an earlier one at the same point takes its place.
        bool replaced = false;
        for (FSCompatVolume& earlier : volumes) {
            if (earlier.mountPoint == volume.mountPoint) {
                earlier = volume;
                replaced = true;
            }
        }
        if (!replaced)
            volumes.push_back(volume);
    }
    return WithRootFirst(volumes);
}

void FSCompatSetVolumes(const std::vector<FSCompatVolume>* volumes)
{
    Injected& injected = TheInjected();
    std::lock_guard<std::mutex> hold(injected.mutex);
    injected.volumes =
        volumes != nullptr ? std::make_shared<const std::vector<FSCompatVolume>>(WithRootFirst(*volumes)) : nullptr;
}

VolumeTable FSCompatCurrentVolumes()
{
    Injected& injected = TheInjected();
    {
        std::lock_guard<std::mutex> hold(injected.mutex);
        if (injected.volumes)
            return injected.volumes;
    }
    return TheMachineVolumes().Get();
}

size_t FSCompatVolumeIndexOfPath(const std::vector<FSCompatVolume>& volumes, const std::string& path)
{
    size_t best = 0;
    size_t bestLength = 0;
    for (size_t i = 0; i < volumes.size(); ++i) {
        const std::string& mountPoint = volumes[i].mountPoint;
        if (mountPoint == "/" || mountPoint.size() <= bestLength)
            continue;
        const bool holds = path.compare(0, mountPoint.size(), mountPoint) == 0 &&
                           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
        if (holds) {
            best = i;
            bestLength = mountPoint.size();
        }
    }
    return best;
}

FSVolumeRefNum FSCompatVolumeRefNum(size_t index)
{
    return FSVolumeRefNum(-int32_t(index) - 1);
}

namespace {

// Mounts that the volume table does not show (a second file system below the root, such as
// /dev/shm) get numbers of their own by device, from kFirstDeviceVolume down, for the process's
// lifetime.
constexpr int32_t kFirstDeviceVolume = -1024;
constexpr int32_t kLastDeviceVolume = -32000;  // above the folder searches' domain numbers

struct DeviceVolume {
    dev_t device;
    std::string mountPoint;
};

struct DeviceVolumes {
    std::mutex mutex;
    std::vector<DeviceVolume> volumes;
};

DeviceVolumes& TheDeviceVolumes()
{
    static DeviceVolumes* const volumes = new DeviceVolumes;
    return *volumes;
}

bool DeviceOf(const std::string& path, dev_t& device)
{
    struct stat status;
    if (lstat(path.c_str(), &status) != 0)
        return false;
    device = status.st_dev;
    return true;
}

// The topmost folder above the item that is still on the item's device: its mount point.
std::string MountPointOf(const std::string& path, dev_t device)
{
    std::string mountPoint = path;
    while (mountPoint.size() > 1) {
        const size_t slash = mountPoint.rfind('/');
        const std::string parent = slash == 0 ? "/" : mountPoint.substr(0, slash);
        dev_t parentDevice;
        if (!DeviceOf(parent, parentDevice) || parentDevice != device)
            break;
        mountPoint = parent;
    }
    return mountPoint;
}

bool IsDeviceVolume(FSVolumeRefNum volume)
{
    return volume <= kFirstDeviceVolume && volume >= kLastDeviceVolume;
}

bool FindDeviceVolume(FSVolumeRefNum volume, FSCompatVolume& found)
{
    DeviceVolumes& devices = TheDeviceVolumes();
    std::lock_guard<std::mutex> lock(devices.mutex);
    const size_t index = size_t(kFirstDeviceVolume - volume);
    if (index >= devices.volumes.size())
        return false;
    found.mountPoint = devices.volumes[index].mountPoint;
    const size_t slash = found.mountPoint.rfind('/');
    found.name = found.mountPoint == "/" ? std::string(kFallbackBootName) : found.mountPoint.substr(slash + 1);
    return true;
}

}  // namespace

FSVolumeRefNum FSCompatVolumeRefNumOfItem(const std::vector<FSCompatVolume>& volumes, size_t index,
                                          const std::string& path, dev_t device)
{
    dev_t volumeDevice;
    if (!DeviceOf(volumes[index].mountPoint, volumeDevice) || volumeDevice == device)
        return FSCompatVolumeRefNum(index);
    DeviceVolumes& devices = TheDeviceVolumes();
    std::lock_guard<std::mutex> lock(devices.mutex);
    for (size_t i = 0; i < devices.volumes.size(); ++i) {
        if (devices.volumes[i].device == device)
            return FSVolumeRefNum(kFirstDeviceVolume - int32_t(i));
    }
    if (kFirstDeviceVolume - int32_t(devices.volumes.size()) < kLastDeviceVolume)
        return kFSInvalidVolumeRefNum;
    devices.volumes.push_back(DeviceVolume{device, MountPointOf(path, device)});
    return FSVolumeRefNum(kFirstDeviceVolume - int32_t(devices.volumes.size() - 1));
}

OSErr FSGetVolumeInfo(FSVolumeRefNum volume, ItemCount volumeIndex, FSVolumeRefNum* actualVolume,
                      FSVolumeInfoBitmap whichInfo, FSVolumeInfo* info, HFSUniStr255* volumeName, FSRef* rootDirectory)
{
    const VolumeTable table = FSCompatCurrentVolumes();
    const std::vector<FSCompatVolume>& volumes = *table;
    size_t index = 0;
    FSCompatVolume byDevice;
    const bool isDeviceVolume = volumeIndex == 0 && IsDeviceVolume(volume);
    if (isDeviceVolume) {
        if (!FindDeviceVolume(volume, byDevice))
            return nsvErr;
    } else if (volumeIndex > 0) {
        if (volumeIndex > volumes.size())
            return nsvErr;
        index = volumeIndex - 1;
    } else {
        if (volume >= 0 || size_t(-int32_t(volume)) > volumes.size())
            return nsvErr;
        index = size_t(-int32_t(volume)) - 1;
    }
    const FSCompatVolume& found = isDeviceVolume ? byDevice : volumes[index];

    HFSUniStr255 name;
    if (volumeName != nullptr) {
        if (OSErr error = FSCompatEncodeName(found.name, name))
            return error;
    }
    FSRef root;
    if (rootDirectory != nullptr) {
        if (OSErr error = FSCompatMakeRef(found.mountPoint, &root))
            return error;
    }
    FSVolumeInfo details{};
    if (info != nullptr && (whichInfo & (kFSVolInfoSizes | kFSVolInfoFlags)) != 0) {
        struct statvfs status;
        if (statvfs(found.mountPoint.c_str(), &status) != 0)
            return FSCompatErrorFromErrno(errno);
        details.totalBytes = uint64_t(status.f_blocks) * status.f_frsize;
        details.freeBytes = uint64_t(status.f_bavail) * status.f_frsize;
        details.flags = (status.f_flag & ST_RDONLY) != 0 ? kFSVolFlagSoftwareLockedMask : 0;
    }

    if (actualVolume != nullptr)
        *actualVolume = isDeviceVolume ? volume : FSCompatVolumeRefNum(index);
    if (info != nullptr) {
        if (whichInfo & kFSVolInfoSizes) {
            info->totalBytes = details.totalBytes;
            info->freeBytes = details.freeBytes;
        }
        if (whichInfo & kFSVolInfoFlags)
            info->flags = details.flags;
    }
    if (volumeName != nullptr)
        *volumeName = name;
    if (rootDirectory != nullptr)
        *rootDirectory = root;
    return 0;
}
