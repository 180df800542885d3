// Implements the metadata kept in user attributes: the AppleDouble record's Finder information,
// dates and locked flag, and plain reading, writing and listing of attributes. Every entry of a
// stored record is checked to lie inside it before it is read.

#include "FileMetadataCompat.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "FileForksCompat.h"

const char kFSCompatMetadataAttribute[] = "user.org.netatalk.Metadata";
const char kFSCompatResourceForkAttribute[] = "user.org.netatalk.ResourceFork";

namespace {

std::atomic<bool> userAttributesUnsupported{false};

// ---- AppleDouble version 2 ----

constexpr uint32_t kMagic = 0x00051607;
constexpr uint32_t kVersion = 0x00020000;
constexpr size_t kHeaderSize = 26;  // magic, version, 16 filler bytes, entry count
constexpr size_t kEntrySize = 12;   // id, offset, length

enum : uint32_t {
    kEntryComment = 4,
    kEntryDates = 8,
    kEntryFinderInfo = 9,
    kEntryAFPFileInfo = 14,
    kEntryPrivateDevice = 0x80444556,
    kEntryPrivateInode = 0x80494E4F,
    kEntryPrivateSync = 0x8053594E,
    kEntryPrivateID = 0x8053567E,
};

constexpr size_t kFinderInfoSize = 32;
constexpr size_t kDatesSize = 16;  // creation, modification, backup, access
constexpr size_t kCreateDateOffset = 0;
constexpr size_t kBackupDateOffset = 8;
constexpr size_t kAFPFileInfoSize = 4;
constexpr size_t kAFPAttributesOffset = 2;
constexpr int64_t kSeconds1970To2000 = 946684800;
constexpr uint32_t kUnknownDate = 0x80000000;

// The AFP attributes that together make up the Finder's locked flag. All three are written; only
// write-inhibit is read.
constexpr uint16_t kWriteInhibit = 0x0020;
constexpr uint16_t kLockedAttributes = 0x0020 | 0x0080 | 0x0100;  // write, rename, delete inhibit

struct EntryLayout {
    uint32_t id;
    uint32_t length;
};

// The fresh record: the entries and sizes the file servers write, in their order.
const EntryLayout kFreshLayout[] = {
    {kEntryFinderInfo, 32},   {kEntryComment, 200},    {kEntryDates, 16},      {kEntryAFPFileInfo, 4},
    {kEntryPrivateDevice, 8}, {kEntryPrivateInode, 8}, {kEntryPrivateSync, 8}, {kEntryPrivateID, 4},
};

// Widths of the Finder information's big-endian fields (file and folder forms, then the extended ones).
const uint8_t kFileInfoFields[] = {4, 4, 2, 2, 2, 2};
const uint8_t kFolderInfoFields[] = {2, 2, 2, 2, 2, 2, 2, 2};
const uint8_t kExtFileInfoFields[] = {2, 2, 2, 2, 2, 2, 4};
const uint8_t kExtFolderInfoFields[] = {2, 2, 4, 2, 2, 4};

uint32_t ReadBE(const uint8_t* bytes, size_t width)
{
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

void WriteBE(uint8_t* bytes, size_t width, uint32_t value)
{
    for (size_t i = width; i > 0; --i) {
        bytes[i - 1] = uint8_t(value);
        value >>= 8;
    }
}

template <size_t N>
void DiskToHost(const uint8_t* disk, uint8_t* host, const uint8_t (&fields)[N])
{
    for (uint8_t width : fields) {
        const uint32_t value = ReadBE(disk, width);
        if (width == 4)
            std::memcpy(host, &value, 4);
        else {
            const uint16_t half = uint16_t(value);
            std::memcpy(host, &half, 2);
        }
        disk += width;
        host += width;
    }
}

template <size_t N>
void HostToDisk(const uint8_t* host, uint8_t* disk, const uint8_t (&fields)[N])
{
    for (uint8_t width : fields) {
        uint32_t value = 0;
        if (width == 4)
            std::memcpy(&value, host, 4);
        else {
            uint16_t half = 0;
            std::memcpy(&half, host, 2);
            value = half;
        }
        WriteBE(disk, width, value);
        disk += width;
        host += width;
    }
}

struct Entry {
    uint32_t id;
    uint32_t offset;
    uint32_t length;
};

// The entries of a record, each checked to lie inside it; false for anything else.
bool ParseRecord(const std::string& record, std::vector<Entry>& entries)
{
    entries.clear();
    const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
    if (record.size() < kHeaderSize || ReadBE(bytes, 4) != kMagic || ReadBE(bytes + 4, 4) != kVersion)
        return false;
    const size_t count = ReadBE(bytes + 24, 2);
    if (kHeaderSize + count * kEntrySize > record.size())
        return false;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* at = bytes + kHeaderSize + i * kEntrySize;
        const Entry entry{ReadBE(at, 4), ReadBE(at + 4, 4), ReadBE(at + 8, 4)};
        if (uint64_t(entry.offset) + entry.length > record.size())
            return false;
        entries.push_back(entry);
    }
    return true;
}

const Entry* FindEntry(const std::vector<Entry>& entries, uint32_t id, size_t minimumLength)
{
    for (const Entry& entry : entries) {
        if (entry.id == id && entry.length >= minimumLength)
            return &entry;
    }
    return nullptr;
}

bool DateToDisk(bool has, int64_t seconds1970, uint32_t& out)
{
    if (!has) {
        out = kUnknownDate;
        return true;
    }
    const int64_t since2000 = seconds1970 - kSeconds1970To2000;
    if (since2000 <= INT32_MIN || since2000 > INT32_MAX)
        return false;
    out = uint32_t(int32_t(since2000));
    return true;
}

void DateFromDisk(uint32_t value, bool& has, int64_t& seconds1970)
{
    has = value != kUnknownDate;
    seconds1970 = has ? int64_t(int32_t(value)) + kSeconds1970To2000 : 0;
}

void WriteFinderInfo(const FSCompatMetadata& metadata, bool isFolder, uint8_t* disk)
{
    if (isFolder) {
        HostToDisk(metadata.finderInfo, disk, kFolderInfoFields);
        HostToDisk(metadata.extFinderInfo, disk + 16, kExtFolderInfoFields);
    } else {
        HostToDisk(metadata.finderInfo, disk, kFileInfoFields);
        HostToDisk(metadata.extFinderInfo, disk + 16, kExtFileInfoFields);
    }
}

std::string FreshRecord(const std::string& stored)
{
    size_t size = kHeaderSize + sizeof kFreshLayout / sizeof kFreshLayout[0] * kEntrySize;
    for (const EntryLayout& layout : kFreshLayout)
        size += layout.length;
    std::string record(size, '\0');
    auto* bytes = reinterpret_cast<uint8_t*>(&record[0]);
    WriteBE(bytes, 4, kMagic);
    WriteBE(bytes + 4, 4, kVersion);
    WriteBE(bytes + 24, 2, uint32_t(sizeof kFreshLayout / sizeof kFreshLayout[0]));
    uint32_t offset = uint32_t(kHeaderSize + sizeof kFreshLayout / sizeof kFreshLayout[0] * kEntrySize);
    uint8_t* descriptor = bytes + kHeaderSize;
    for (const EntryLayout& layout : kFreshLayout) {
        WriteBE(descriptor, 4, layout.id);
        WriteBE(descriptor + 4, 4, offset);
        WriteBE(descriptor + 8, 4, layout.length);
        descriptor += kEntrySize;
        offset += layout.length;
    }
    // In the new record the dates start out unknown. The comment and the other AFP attributes are
    // carried over from the old record when it can be read.
    std::vector<Entry> fresh;
    ParseRecord(record, fresh);
    const Entry* dates = FindEntry(fresh, kEntryDates, kDatesSize);
    for (size_t at = 0; at < kDatesSize; at += 4)
        WriteBE(bytes + dates->offset + at, 4, kUnknownDate);
    std::vector<Entry> old;
    if (ParseRecord(stored, old)) {
        const auto* oldBytes = reinterpret_cast<const uint8_t*>(stored.data());
        for (uint32_t id : {uint32_t(kEntryComment), uint32_t(kEntryAFPFileInfo)}) {
            const Entry* from = FindEntry(old, id, 0);
            const Entry* to = FindEntry(fresh, id, 0);
            if (from != nullptr)
                std::memcpy(bytes + to->offset, oldBytes + from->offset, std::min(from->length, to->length));
        }
    }
    return record;
}

OSErr ErrorOfErrno(int error)
{
    return error == E2BIG ? OSErr(errFSFileTooBig) : FSCompatErrorFromErrno(error);
}

bool IsUnsupported(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP;
}

// Returns 0 with the value, ENODATA when there is no value, or another errno.
int GetAttribute(const std::string& path, const char* name, std::string& value)
{
    value.resize(512);
    for (;;) {
        const ssize_t length = lgetxattr(path.c_str(), name, &value[0], value.size());
        if (length >= 0) {
            value.resize(size_t(length));
            return 0;
        }
        const int error = errno;
        value.clear();
        if (error != ERANGE)
            return error;
        const ssize_t needed = lgetxattr(path.c_str(), name, nullptr, 0);
        if (needed < 0)
            return errno;
        value.resize(size_t(needed) + 1);
    }
}

bool IsFolderAt(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsEmptyMetadata(const FSCompatMetadata& metadata)
{
    static const uint8_t zeros[16] = {};
    return std::memcmp(metadata.finderInfo, zeros, 16) == 0 && std::memcmp(metadata.extFinderInfo, zeros, 16) == 0 &&
           !metadata.locked && !metadata.hasCreateDate && !metadata.hasBackupDate;
}

}  // namespace

bool FSCompatDecodeMetadata(const std::string& record, bool isFolder, FSCompatMetadata& out)
{
    out = FSCompatMetadata();
    std::vector<Entry> entries;
    if (!ParseRecord(record, entries))
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
    if (const Entry* info = FindEntry(entries, kEntryFinderInfo, 16)) {
        const uint8_t* disk = bytes + info->offset;
        const bool extended = info->length >= kFinderInfoSize;
        if (isFolder) {
            DiskToHost(disk, out.finderInfo, kFolderInfoFields);
            if (extended)
                DiskToHost(disk + 16, out.extFinderInfo, kExtFolderInfoFields);
        } else {
            DiskToHost(disk, out.finderInfo, kFileInfoFields);
            if (extended)
                DiskToHost(disk + 16, out.extFinderInfo, kExtFileInfoFields);
        }
    }
    if (const Entry* dates = FindEntry(entries, kEntryDates, kDatesSize)) {
        DateFromDisk(ReadBE(bytes + dates->offset + kCreateDateOffset, 4), out.hasCreateDate, out.createDate);
        DateFromDisk(ReadBE(bytes + dates->offset + kBackupDateOffset, 4), out.hasBackupDate, out.backupDate);
    }
    if (const Entry* afp = FindEntry(entries, kEntryAFPFileInfo, kAFPFileInfoSize))
        out.locked = (ReadBE(bytes + afp->offset + kAFPAttributesOffset, 2) & kWriteInhibit) != 0;
    return true;
}

bool FSCompatEncodeMetadata(const FSCompatMetadata& metadata, bool isFolder, const std::string& stored,
                            std::string& record)
{
    uint32_t createDate = 0;
    uint32_t backupDate = 0;
    if (!DateToDisk(metadata.hasCreateDate, metadata.createDate, createDate) ||
        !DateToDisk(metadata.hasBackupDate, metadata.backupDate, backupDate))
        return false;
    std::vector<Entry> entries;
    const bool patchable = ParseRecord(stored, entries) && FindEntry(entries, kEntryFinderInfo, kFinderInfoSize) &&
                           FindEntry(entries, kEntryDates, kDatesSize) &&
                           FindEntry(entries, kEntryAFPFileInfo, kAFPFileInfoSize);
    record = patchable ? stored : FreshRecord(stored);
    ParseRecord(record, entries);
    auto* bytes = reinterpret_cast<uint8_t*>(&record[0]);
    WriteFinderInfo(metadata, isFolder, bytes + FindEntry(entries, kEntryFinderInfo, kFinderInfoSize)->offset);
    const uint32_t dates = FindEntry(entries, kEntryDates, kDatesSize)->offset;
    WriteBE(bytes + dates + kCreateDateOffset, 4, createDate);
    WriteBE(bytes + dates + kBackupDateOffset, 4, backupDate);
    uint8_t* attributes =
        bytes + FindEntry(entries, kEntryAFPFileInfo, kAFPFileInfoSize)->offset + kAFPAttributesOffset;
    uint16_t value = uint16_t(ReadBE(attributes, 2) & ~kLockedAttributes);
    if (metadata.locked)
        value |= kLockedAttributes;
    WriteBE(attributes, 2, value);
    return true;
}

void FSCompatReadMetadata(const std::string& path, bool isSymbolicLink, FSCompatMetadata& out)
{
    out = FSCompatMetadata();
    if (isSymbolicLink || userAttributesUnsupported.load())
        return;
    std::string record;
    if (GetAttribute(path, kFSCompatMetadataAttribute, record) == 0)
        FSCompatDecodeMetadata(record, IsFolderAt(path), out);
    const ssize_t forkSize = lgetxattr(path.c_str(), kFSCompatResourceForkAttribute, nullptr, 0);
    out.resourceForkSize = forkSize > 0 ? uint64_t(forkSize) : 0;
}

OSErr FSCompatWriteMetadata(const std::string& path, bool isSymbolicLink, const FSCompatMetadata& metadata)
{
    if (isSymbolicLink)
        return 0;
    return FSCompatUpdateMetadata(path, IsFolderAt(path), [&](FSCompatMetadata& stored) {
        const uint64_t forkSize = stored.resourceForkSize;
        stored = metadata;
        stored.resourceForkSize = forkSize;
    });
}

OSErr FSCompatUpdateMetadata(const std::string& path, bool isFolder,
                             const std::function<void(FSCompatMetadata&)>& change)
{
    if (userAttributesUnsupported.load())
        return 0;
    std::string stored;
    const int readError = GetAttribute(path, kFSCompatMetadataAttribute, stored);
    if (IsUnsupported(readError))
        return 0;
    if (readError != 0 && readError != ENODATA)
        return ErrorOfErrno(readError);
    FSCompatMetadata metadata;
    FSCompatDecodeMetadata(stored, isFolder, metadata);
    change(metadata);
    if (readError == ENODATA && IsEmptyMetadata(metadata))
        return 0;  // nothing to keep: no record is made for an all-zero one
    std::string record;
    if (!FSCompatEncodeMetadata(metadata, isFolder, stored, record))
        return paramErr;
    if (record == stored)
        return 0;
    if (lsetxattr(path.c_str(), kFSCompatMetadataAttribute, record.data(), record.size(), 0) == 0 ||
        IsUnsupported(errno))
        return 0;
    return ErrorOfErrno(errno);
}

bool FSCompatIsLocked(const std::string& path, bool isSymbolicLink)
{
    if (isSymbolicLink || userAttributesUnsupported.load())
        return false;
    std::string record;
    FSCompatMetadata metadata;
    return GetAttribute(path, kFSCompatMetadataAttribute, record) == 0 &&
           FSCompatDecodeMetadata(record, false, metadata) && metadata.locked;
}

OSErr FSCompatReadAttribute(const std::string& path, bool isSymbolicLink, const std::string& name, std::string& value)
{
    value.clear();
    if (isSymbolicLink || userAttributesUnsupported.load())
        return errFSForkNotFound;
    const int error = GetAttribute(path, name.c_str(), value);
    if (error == ENODATA || IsUnsupported(error))
        return errFSForkNotFound;
    return ErrorOfErrno(error);
}

OSErr FSCompatWriteAttribute(const std::string& path, bool isSymbolicLink, const std::string& name,
                             const std::string& value)
{
    const bool isResourceFork = name == kFSCompatResourceForkAttribute;
    if (isSymbolicLink)
        return 0;
    if (userAttributesUnsupported.load())
        return isResourceFork && !value.empty() ? OSErr(errFSForkNotFound) : OSErr(0);
    int result = 0;
    if (isResourceFork && value.empty()) {
        result = lremovexattr(path.c_str(), name.c_str());
        if (result != 0 && errno == ENODATA)
            return 0;
    } else {
        result = lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0);
    }
    if (result == 0)
        return 0;
    if (IsUnsupported(errno))
        return isResourceFork && !value.empty() ? OSErr(errFSForkNotFound) : OSErr(0);
    return ErrorOfErrno(errno);
}

OSErr FSCompatListAttributes(const std::string& path, bool isSymbolicLink, std::vector<std::string>& names)
{
    names.clear();
    if (isSymbolicLink || userAttributesUnsupported.load())
        return 0;
    std::string list;
    for (;;) {
        const ssize_t needed = llistxattr(path.c_str(), nullptr, 0);
        if (needed < 0)
            return IsUnsupported(errno) ? OSErr(0) : ErrorOfErrno(errno);
        list.resize(size_t(needed));
        const ssize_t length = needed == 0 ? 0 : llistxattr(path.c_str(), &list[0], list.size());
        if (length >= 0) {
            list.resize(size_t(length));
            break;
        }
        if (errno != ERANGE)
            return IsUnsupported(errno) ? OSErr(0) : ErrorOfErrno(errno);
    }
    for (size_t start = 0; start < list.size();) {
        const size_t end = list.find('\0', start);
        const std::string name = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (name.compare(0, 5, "user.") == 0)
            names.push_back(name);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return 0;
}

void FSCompatSetUserAttributesUnsupported(bool unsupported)
{
    userAttributesUnsupported.store(unsupported);
}
