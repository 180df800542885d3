// Implements named POSIX shared-memory objects with a header that lists the attached processes.
// Header sizes are trusted only as far as the object really reaches, and the last handle to
// detach removes the object.

#include "GSharedMemory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "base/messages/GException.h"
#include "base/messages/GErrorCodes.h"
#include "GIPCName.h"
#include "GIPCProcessId.h"
#include "base/platform/GProcessInfo.h"

// The header's layout, shared with every program that uses the same objects.
struct GSharedMemory::Header {
    int32_t totalSize;      // header + data
    int32_t version;        // 1
    int32_t pidListLength;  // bytes: 4 per attached handle
    int32_t pids[kMaxAttached];
};

namespace {

constexpr int32_t kVersion = 1;
constexpr mode_t kObjectMode = 0777;  // peers of other users open the same objects

// The object's size in bytes, -1 when it cannot be asked.
int64_t ObjectSize(int descriptor)
{
    struct stat status;
    return fstat(descriptor, &status) == 0 ? int64_t(status.st_size) : -1;
}

// The pid-list length when it describes whole entries inside the list's space, else -1.
template <class H>
int32_t ValidPidListLength(const H& header)
{
    const int32_t length = header.pidListLength;
    const bool valid = length >= 0 && length <= 4 * GSharedMemory::kMaxAttached && length % 4 == 0;
    return valid ? length : -1;
}

// Moves the last entry into position index and shortens the list by one entry.
template <class H>
void RemovePidAt(H& header, int32_t index, int32_t& length)
{
    const int32_t last = length / 4 - 1;
    header.pids[index] = header.pids[last];
    length -= 4;
    header.pidListLength = length;
}

}  // namespace

GSharedMemory::GSharedMemory(const GBuffer& sessionName, const GBuffer& name)
{
    SetNames(sessionName, name);
    Open();
}

GSharedMemory::GSharedMemory(const GBuffer& sessionName, const GBuffer& name, int32_t dataSize, bool& created)
{
    created = false;
    SetNames(sessionName, name);
    CreateOrOpen(dataSize, created);
}

GSharedMemory::~GSharedMemory()
{
    Close();
}

// The identifier is "/" + name; the name must be a valid inter-process name that fits.
void GSharedMemory::SetNames(const GBuffer& sessionName, const GBuffer& name)
{
    sessionName_ = sessionName;
    identifier_.Assign("/");
    identifier_.Append(name);
    if (name.IsEmpty() || !GIPCName::IsValidText(name.GetBytes(), name.GetLength()) ||
        identifier_.GetLength() > kMaxIdentifierLength)
        throw GSimpleException(kErrShmInvalidName);
}

GSharedMemory::Header* GSharedMemory::GetHeader() const
{
    return reinterpret_cast<Header*>(mapping_);
}

void GSharedMemory::Fail(int32_t code)
{
    Close();
    throw GSimpleException(code);
}

void GSharedMemory::Open()
{
    PurgeDeadProcesses(identifier_);
    descriptor_ = shm_open(identifier_.GetCString(), O_RDWR, 0);
    if (descriptor_ < 0)
        Fail(kErrShmCannotOpen);
    // The sizes are read from the object itself and are trusted only as far as the object really
    // extends.
    const int64_t objectSize = ObjectSize(descriptor_);
    if (objectSize < kHeaderSize)
        Fail(kErrShmCannotMap);
    Map(kHeaderSize);
    const int32_t totalSize = GetHeader()->totalSize;
    Unmap();
    if (totalSize < kHeaderSize || totalSize > objectSize)
        Fail(kErrShmCannotMap);
    totalSize_ = totalSize;
    Map(totalSize_);
    CheckHeader(totalSize_);
    Attach();
}

void GSharedMemory::CreateOrOpen(int32_t dataSize, bool& created)
{
    if (dataSize < 0 || dataSize > INT32_MAX - kHeaderSize)
        throw GSimpleException(kErrShmCannotResize);
    totalSize_ = dataSize + kHeaderSize;
    PurgeDeadProcesses(identifier_);
    const char* identifier = identifier_.GetCString();
    descriptor_ = shm_open(identifier, O_RDWR, 0);
    if (descriptor_ < 0) {
        descriptor_ = shm_open(identifier, O_RDWR | O_CREAT | O_EXCL, kObjectMode);
        if (descriptor_ < 0)
            Fail(kErrShmCannotCreate);
        created = true;
        if (ftruncate(descriptor_, totalSize_) != 0)
            Fail(kErrShmCannotResize);
        Map(totalSize_);
        Header* header = GetHeader();
        header->totalSize = totalSize_;
        header->version = kVersion;
        header->pidListLength = 0;
    } else {
        if (ObjectSize(descriptor_) < totalSize_)
            Fail(kErrShmOtherSize);
        Map(totalSize_);
        CheckHeader(totalSize_);
    }
    Attach();
}

void GSharedMemory::Map(int32_t size)
{
    void* mapping = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor_, 0);
    if (mapping == MAP_FAILED)
        Fail(kErrShmCannotMap);
    mapping_ = static_cast<char*>(mapping);
    mappedSize_ = size;
}

void GSharedMemory::Unmap()
{
    munmap(mapping_, size_t(mappedSize_));
    mapping_ = nullptr;
    mappedSize_ = 0;
}

// A header of another size, another version or with a pid list outside its space is refused.
void GSharedMemory::CheckHeader(int32_t expectedTotalSize)
{
    static_assert(sizeof(Header) == kHeaderSize, "the header's layout is shared with peers");
    const Header* header = GetHeader();
    if (header->totalSize != expectedTotalSize)
        Fail(kErrShmOtherSize);
    if (header->version != kVersion || ValidPidListLength(*header) < 0)
        Fail(kErrIPCUnknownVersion);
}

void GSharedMemory::Attach()
{
    Header* header = GetHeader();
    const int32_t length = ValidPidListLength(*header);
    if (length < 0)
        Fail(kErrIPCUnknownVersion);
    if (length >= 4 * kMaxAttached)
        Fail(kErrShmTooManyInstances);
    header->pids[length / 4] = GIPCOwnProcessId();
    header->pidListLength = length + 4;
    attached_ = true;
}

// Takes this process's id out of the list once; the handle that leaves the list empty unlinks the
// object.
void GSharedMemory::Detach()
{
    attached_ = false;
    Header* header = GetHeader();
    int32_t length = ValidPidListLength(*header);
    if (header->version != kVersion || length < 0)
        return;
    const int32_t own = GIPCOwnProcessId();
    for (int32_t i = 0; i < length / 4; ++i) {
        if (header->pids[i] != own)
            continue;
        RemovePidAt(*header, i, length);
        if (length == 0)
            shm_unlink(identifier_.GetCString());
        return;
    }
}

void GSharedMemory::Close()
{
    if (mapping_) {
        if (attached_)
            Detach();
        Unmap();
    }
    if (descriptor_ >= 0) {
        close(descriptor_);
        descriptor_ = -1;
    }
}

void GSharedMemory::PurgeDeadProcesses(const GBuffer& identifier)
{
    const char* name = identifier.GetCString();
    const int descriptor = shm_open(name, O_RDWR, 0);
    if (descriptor < 0)
        return;
    // Too small to hold a header: its creator never gave it its size, so no process holds it and it
    // can be removed.
    if (ObjectSize(descriptor) < kHeaderSize) {
        shm_unlink(name);
        close(descriptor);
        return;
    }
    void* mapping = mmap(nullptr, kHeaderSize, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    if (mapping == MAP_FAILED) {
        close(descriptor);
        return;
    }
    // An object of another version or with a damaged list is not ours to change.
    Header& header = *static_cast<Header*>(mapping);
    int32_t length = ValidPidListLength(header);
    if (header.version == kVersion && length >= 0) {
        const GProcessInfo* processes = GProcessInfo::GetInstance();
        for (int32_t i = 0; i < length / 4; ++i) {
            while (i < length / 4 && !processes->IsProcessRunning(header.pids[i]))
                RemovePidAt(header, i, length);
        }
        if (length == 0)
            shm_unlink(name);
    }
    munmap(mapping, kHeaderSize);
    close(descriptor);
}

// Linux keeps its shared-memory objects as the files of this folder.
void GSharedMemory::ListObjectNames(GTable<GBuffer>& names)
{
    names.Clear();
    DIR* folder = opendir("/dev/shm");
    if (folder == nullptr)
        return;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] != '.')
            names.Append(GBuffer(entry->d_name));
    }
    closedir(folder);
}

void GSharedMemory::RemoveObject(const GBuffer& identifier)
{
    shm_unlink(identifier.GetCString());
}

void GSharedMemory::ReadData(int32_t offset, void* destination, int32_t count) const
{
    std::memcpy(destination, mapping_ + kHeaderSize + offset, size_t(count));
}

void GSharedMemory::WriteData(int32_t offset, const void* source, int32_t count)
{
    std::memcpy(mapping_ + kHeaderSize + offset, source, size_t(count));
}
