// Implements file references over POSIX paths: canonical item paths with their folders' links
// resolved, references made from one lstat, their catalogue information and their comparison.

#include "FileRefCompat.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unicode/ustring.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "FileMetadataCompat.h"
#include "FileVolumesCompat.h"
#include "compat/posix/PosixIO.h"

// The record a reference points at; never changed after it is made.
struct FSCompatItem {
    mutable std::atomic<int32_t> references{1};
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
};

namespace {

constexpr uint32_t kRootParentID = 1;
constexpr uint32_t kRootFolderID = 2;
constexpr uint32_t kFirstUserID = 16;  // ids below are the File Manager's reserved ones
constexpr int64_t kSeconds1904To1970 = 2082844800;
constexpr size_t kMaxNameUnits = 255;

void Retain(const FSCompatItem* item)
{
    if (item != nullptr)
        item->references.fetch_add(1, std::memory_order_relaxed);
}

void Release(const FSCompatItem* item)
{
    if (item != nullptr && item->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete item;
}

// ---- Paths (absolute, folders free of links) ----

using PosixIO::BaseNameOf;
using PosixIO::JoinPath;
using PosixIO::ParentOf;

OSErr RealPath(const std::string& path, std::string& out)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return FSCompatErrorFromErrno(errno);
    out = resolved;
    std::free(resolved);
    return 0;
}

bool IsFolderName(std::string_view name)
{
    return name.empty() || name == "." || name == "..";
}

// The path of the item a path names, with its folders' links resolved. The last name stays as it
// is unless it is "", "." or "..", which name a folder itself.
OSErr ResolvedItemPath(const std::string& path, std::string& out)
{
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (IsFolderName(name))
        return RealPath(path, out);
    std::string folder;
    if (OSErr error = RealPath(slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash)), folder))
        return error;
    out = JoinPath(folder, name);
    return 0;
}

// The same for a caller's path, where trailing "/"s name the folder the path leads to.
OSErr CanonicalPath(std::string path, std::string& out)
{
    bool namesFolder = false;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
        namesFolder = true;
    }
    if (path == "/") {
        out = path;
        return 0;
    }
    return namesFolder ? RealPath(path, out) : ResolvedItemPath(path, out);
}

// An absolute path the kernel can take as it stands: every name an ordinary one (no empty name,
// ".", ".." or trailing "/"), and short enough for one system call.
bool IsPlainAbsolutePath(const std::string& path)
{
    if (path.size() < 2 || path[0] != '/' || path.size() >= PATH_MAX)
        return false;
    for (size_t start = 1; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (IsFolderName(std::string_view(path).substr(start, end - start)))
            return false;
        start = end + 1;
    }
    return true;
}

// The folder opened without following any link, so that success shows its path is free of links;
// -1 when a link is on the way, the folder cannot be opened, or the kernel lacks openat2 (then
// it is not asked again).
int OpenLinkFreeFolder(const std::string& folder)
{
    static std::atomic<bool> unavailable{false};
    if (unavailable.load(std::memory_order_relaxed))
        return -1;
    struct open_how how {};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const int fd = int(syscall(SYS_openat2, AT_FDCWD, folder.c_str(), &how, sizeof how));
    if (fd < 0 && (errno == ENOSYS || errno == EPERM))
        unavailable.store(true, std::memory_order_relaxed);
    return fd;
}

// ---- Names ----

bool DecodeUTF8(const std::string& utf8, std::u16string& units)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, utf8.data(), int32_t(utf8.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return false;
    units.resize(size_t(length));
    status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(&units[0]), length, nullptr, utf8.data(), int32_t(utf8.size()), &status);
    return U_SUCCESS(status);
}

bool EncodeUTF8(const UniChar* units, size_t count, std::string& utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    const auto* source = reinterpret_cast<const UChar*>(units);
    u_strToUTF8(nullptr, 0, &length, source, int32_t(count), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return false;
    utf8.resize(size_t(length));
    status = U_ZERO_ERROR;
    u_strToUTF8(&utf8[0], length, nullptr, source, int32_t(count), &status);
    return U_SUCCESS(status);
}

void Exchange(std::string& text, char from, char to)
{
    for (char& c : text) {
        if (c == from)
            c = to;
    }
}

// ---- Catalogue information ----

bool IsSameItem(const struct statx& status, const FSCompatItem& item)
{
    return makedev(status.stx_dev_major, status.stx_dev_minor) == item.device && status.stx_ino == item.inode;
}

uint32_t NodeIDOf(uint64_t inode)
{
    const uint32_t folded = uint32_t(inode ^ (inode >> 32));
    return folded < kFirstUserID ? folded | 0x80000000u : folded;
}

UTCDateTime DateOf(int64_t seconds, uint32_t nanoseconds)
{
    int64_t since1904 = seconds + kSeconds1904To1970;
    if (since1904 < 0) {
        since1904 = 0;
        nanoseconds = 0;
    }
    UTCDateTime date;
    date.highSeconds = uint16_t(uint64_t(since1904) >> 32);
    date.lowSeconds = uint32_t(since1904);
    date.fraction = uint16_t((uint64_t(nanoseconds) << 16) / 1000000000u);
    return date;
}

UTCDateTime DateOf(const struct statx_timestamp& time)
{
    return DateOf(time.tv_sec, time.tv_nsec);
}

UTCDateTime CreateDateOf(const struct statx& status, const FSCompatMetadata& metadata)
{
    if (metadata.hasCreateDate)
        return DateOf(metadata.createDate, 0);
    if ((status.stx_mask & STATX_BTIME) != 0)
        return DateOf(status.stx_btime);
    return DateOf(status.stx_mtime);
}

constexpr FSCatalogInfoBitmap kPlaceInfo = kFSCatInfoVolume | kFSCatInfoParentDirID | kFSCatInfoNodeID;
constexpr FSCatalogInfoBitmap kMetadataInfo = kFSCatInfoNodeFlags | kFSCatInfoCreateDate | kFSCatInfoBackupDate |
                                              kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo | kFSCatInfoRsrcSizes;

// Writes the asked fields only; the others keep what the caller had there.
void FillCatalogInfo(const FSCompatItem& item, const struct statx& status, FSCatalogInfoBitmap which,
                     FSVolumeRefNum volume, uint32_t parentID, bool isVolumeRoot, FSCatalogInfo& info)
{
    FSCompatMetadata metadata;
    if ((which & kMetadataInfo) != 0)
        FSCompatReadMetadata(item.path, S_ISLNK(status.stx_mode), metadata);
    if (which & kFSCatInfoNodeFlags)
        info.nodeFlags = uint16_t((S_ISDIR(status.stx_mode) ? kFSNodeIsDirectoryMask : 0) |
                                  (metadata.locked ? kFSNodeLockedMask : 0));
    if (which & kFSCatInfoVolume)
        info.volume = volume;
    if (which & kFSCatInfoParentDirID)
        info.parentDirID = parentID;
    if (which & kFSCatInfoNodeID)
        info.nodeID = isVolumeRoot ? kRootFolderID : NodeIDOf(status.stx_ino);
    if (which & kFSCatInfoCreateDate)
        info.createDate = CreateDateOf(status, metadata);
    if (which & kFSCatInfoContentMod)
        info.contentModDate = DateOf(status.stx_mtime);
    if (which & kFSCatInfoAttrMod)
        info.attributeModDate = DateOf(status.stx_ctime);
    if (which & kFSCatInfoAccessDate)
        info.accessDate = DateOf(status.stx_atime);
    if (which & kFSCatInfoBackupDate)
        info.backupDate = metadata.hasBackupDate ? DateOf(metadata.backupDate, 0) : UTCDateTime{0, 0, 0};
    if (which & kFSCatInfoPermissions)
        info.permissions = FSPermissionInfo{status.stx_uid, status.stx_gid, uint16_t(status.stx_mode)};
    if (which & kFSCatInfoFinderInfo)
        std::memcpy(info.finderInfo, metadata.finderInfo, sizeof info.finderInfo);
    if (which & kFSCatInfoFinderXInfo)
        std::memcpy(info.extFinderInfo, metadata.extFinderInfo, sizeof info.extFinderInfo);
    if (which & kFSCatInfoDataSizes) {
        info.dataLogicalSize = S_ISREG(status.stx_mode) ? status.stx_size : 0;
        info.dataPhysicalSize = S_ISREG(status.stx_mode) ? status.stx_blocks * 512 : 0;
    }
    if (which & kFSCatInfoRsrcSizes) {
        info.rsrcLogicalSize = metadata.resourceForkSize;
        info.rsrcPhysicalSize = metadata.resourceForkSize;
    }
}

}  // namespace

// ---- FSRef ----

FSRef::FSRef(const FSRef& other) : item(other.item)
{
    Retain(item);
}

FSRef& FSRef::operator=(const FSRef& other)
{
    Retain(other.item);
    Release(item);
    item = other.item;
    return *this;
}

FSRef::~FSRef()
{
    Release(item);
}

// ---- Shared helpers ----

const std::string* FSCompatPathOfRef(const FSRef* ref)
{
    return ref != nullptr && ref->item != nullptr ? &ref->item->path : nullptr;
}

namespace {

void SetItem(const std::string& path, const struct stat& status, FSRef* ref)
{
    auto* item = new FSCompatItem;
    item->path = path;
    item->device = status.st_dev;
    item->inode = status.st_ino;
    item->mode = status.st_mode;
    Release(ref->item);
    ref->item = item;
}

// Handles the common case in one pass through the kernel: a plain path whose folders hold no link
// is already its item's path. Returns false, having done nothing, when that cannot be shown.
bool TryMakeRefOfLinkFreePath(const std::string& path, FSRef* ref, OSErr& result)
{
    if (!IsPlainAbsolutePath(path))
        return false;
    const size_t slash = path.rfind('/');
    const int fd = OpenLinkFreeFolder(slash == 0 ? "/" : path.substr(0, slash));
    if (fd < 0)
        return false;
    struct stat status;
    const bool found = fstatat(fd, path.c_str() + slash + 1, &status, AT_SYMLINK_NOFOLLOW) == 0;
    const int error = errno;
    close(fd);
    result = found ? 0 : FSCompatErrorFromErrno(error);
    if (found)
        SetItem(path, status, ref);
    return true;
}

}  // namespace

OSErr FSCompatMakeRef(const std::string& path, FSRef* ref)
{
    struct stat status;
    if (lstat(path.c_str(), &status) != 0)
        return FSCompatErrorFromErrno(errno);
    SetItem(path, status, ref);
    return 0;
}

OSErr FSCompatResolvePath(const std::string& path, FSRef* ref)
{
    OSErr result = 0;
    if (TryMakeRefOfLinkFreePath(path, ref, result))
        return result;
    // The quick way did not settle it: there are links on the way or unusual names, or a failure
    // whose result code the kernel's own walk must decide. Resolve the path in full.
    std::string itemPath;
    if (OSErr error = ResolvedItemPath(path, itemPath))
        return error;
    return FSCompatMakeRef(itemPath, ref);
}

OSErr FSCompatEncodeName(const std::string& utf8, HFSUniStr255& name)
{
    std::u16string units;
    if (utf8.find('\0') != std::string::npos || !DecodeUTF8(utf8, units))
        return bdNamErr;
    if (units.size() > kMaxNameUnits)
        return errFSNameTooLong;
    name.length = uint16_t(units.size());
    std::memcpy(name.unicode, units.data(), units.size() * sizeof(UniChar));
    return 0;
}

OSErr FSCompatNameFromPosix(const std::string& posixName, HFSUniStr255& name)
{
    std::string shown = posixName;
    Exchange(shown, ':', '/');
    return FSCompatEncodeName(shown, name);
}

OSErr FSCompatNameToPosix(const UniChar* name, size_t length, std::string& posixName)
{
    std::string utf8;
    if (!EncodeUTF8(name, length, utf8) || utf8.find_first_of(std::string(":\0", 2)) != std::string::npos)
        return bdNamErr;
    Exchange(utf8, '/', ':');
    posixName = utf8;
    return 0;
}

OSErr FSCompatPathToPosix(const UniChar* path, size_t length, std::string& posixPath)
{
    std::string utf8;
    if (!EncodeUTF8(path, length, utf8) || utf8.find('\0') != std::string::npos)
        return bdNamErr;
    posixPath = utf8;
    return 0;
}

// ---- File Manager calls ----

OSErr FSPathMakeRef(const uint8_t* path, FSRef* ref, Boolean* isDirectory)
{
    if (path == nullptr || ref == nullptr)
        return paramErr;
    const std::string text(reinterpret_cast<const char*>(path));
    std::u16string units;
    if (text.empty())
        return fnfErr;
    if (!DecodeUTF8(text, units))
        return bdNamErr;
    std::string canonical;
    if (OSErr error = CanonicalPath(text, canonical))
        return error;
    FSRef made;
    if (OSErr error = FSCompatMakeRef(canonical, &made))
        return error;
    if (isDirectory != nullptr)
        *isDirectory = S_ISDIR(made.item->mode);
    *ref = made;
    return 0;
}

OSErr FSMakeFSRefUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name, TextEncoding,
                         FSRef* newRef)
{
    if (newRef == nullptr || (name == nullptr && nameLength != 0))
        return paramErr;
    if (parentRef == nullptr || parentRef->item == nullptr)
        return errFSBadFSRef;
    const FSCompatItem& folder = *parentRef->item;
    if (!S_ISDIR(folder.mode))
        return errFSNotAFolder;
    std::string posixName;
    if (OSErr error = FSCompatNameToPosix(name, nameLength, posixName))
        return error;
    std::string path;
    if (posixName.empty() || posixName == ".")
        path = folder.path;
    else if (posixName == "..")
        path = ParentOf(folder.path);
    else
        path = JoinPath(folder.path, posixName);
    return FSCompatMakeRef(path, newRef);
}

OSErr FSResolveAliasFile(FSRef* theRef, Boolean, Boolean* targetIsFolder, Boolean* wasAliased)
{
    if (theRef == nullptr)
        return paramErr;
    if (theRef->item == nullptr)
        return errFSBadFSRef;
    bool aliased = false;
    if (S_ISLNK(theRef->item->mode)) {
        std::string target;
        if (OSErr error = RealPath(theRef->item->path, target))
            return error;
        FSRef resolved;
        if (OSErr error = FSCompatMakeRef(target, &resolved))
            return error;
        *theRef = resolved;
        aliased = true;
    }
    if (targetIsFolder != nullptr)
        *targetIsFolder = S_ISDIR(theRef->item->mode);
    if (wasAliased != nullptr)
        *wasAliased = aliased;
    return 0;
}

OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef)
{
    if (ref == nullptr || fsSpec != nullptr)
        return paramErr;
    if (ref->item == nullptr)
        return errFSBadFSRef;
    const FSCompatItem& item = *ref->item;
    struct statx status;
    if (statx(AT_FDCWD, item.path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &status) != 0)
        return FSCompatErrorFromErrno(errno);
    if (!IsSameItem(status, item))
        return fnfErr;

    // Only the item's place among the volumes needs the volume table.
    const bool placed = (whichInfo & kPlaceInfo) != 0 || outName != nullptr || parentRef != nullptr;
    const std::shared_ptr<const std::vector<FSCompatVolume>> volumes = placed ? FSCompatCurrentVolumes() : nullptr;
    const size_t volume = placed ? FSCompatVolumeIndexOfPath(*volumes, item.path) : 0;
    const bool isVolumeRoot = placed && item.path == (*volumes)[volume].mountPoint;

    HFSUniStr255 name;
    if (outName != nullptr) {
        const OSErr error = isVolumeRoot ? FSCompatEncodeName((*volumes)[volume].name, name)
                                         : FSCompatNameFromPosix(BaseNameOf(item.path), name);
        if (error != 0)
            return error;
    }
    FSRef parent;
    uint32_t parentID = kRootParentID;
    if (!isVolumeRoot && (parentRef != nullptr || (whichInfo & kFSCatInfoParentDirID) != 0)) {
        const std::string parentPath = ParentOf(item.path);
        if (OSErr error = FSCompatMakeRef(parentPath, &parent))
            return error;
        parentID = parentPath == (*volumes)[volume].mountPoint ? kRootFolderID : NodeIDOf(parent.item->inode);
    }

    if (catalogInfo != nullptr)
        FillCatalogInfo(item, status, whichInfo,
                        (whichInfo & kFSCatInfoVolume) != 0
                            ? FSCompatVolumeRefNumOfItem(*volumes, volume, item.path, item.device)
                            : FSCompatVolumeRefNum(volume),
                        parentID, isVolumeRoot, *catalogInfo);
    if (outName != nullptr)
        *outName = name;
    if (parentRef != nullptr)
        *parentRef = parent;
    return 0;
}

OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2)
{
    if (ref1 == nullptr || ref2 == nullptr || ref1->item == nullptr || ref2->item == nullptr)
        return paramErr;
    const bool same = ref1->item->device == ref2->item->device && ref1->item->inode == ref2->item->inode;
    return same ? 0 : errFSRefsDifferent;
}
