#pragma once

#include <cstdint>

#include "base/core/GBuffer.h"
#include "base/core/GNonCopyable.h"
#include "base/core/GTable.h"

// A named POSIX shared-memory object: a header listing one process id per attached handle, then a
// data area. It takes no lock itself: it is used through GIPCSharedSegment, which holds the
// object's inter-process lock around every call.
class GSharedMemory : private GNonCopyable {
public:
    static constexpr int32_t kHeaderSize = 4108;
    static constexpr int32_t kMaxAttached = 1024;
    static constexpr int32_t kMaxIdentifierLength = 29;

    // Opens an existing object; throws GSimpleException kErrIPCUnknownVersion, kErrShmInvalidName,
    // kErrShmCannotOpen, kErrShmCannotMap or kErrShmTooManyInstances.
    GSharedMemory(const GBuffer& sessionName, const GBuffer& name);
    // Creates the object with dataSize data bytes, or opens it when it exists with that size;
    // throws kErrIPCUnknownVersion, kErrShmInvalidName, kErrShmCannotCreate, kErrShmCannotMap,
    // kErrShmOtherSize, kErrShmCannotResize or kErrShmTooManyInstances.
    GSharedMemory(const GBuffer& sessionName, const GBuffer& name, int32_t dataSize, bool& created);
    ~GSharedMemory();

    void Close();  // detaches; the last attached handle unlinks the object
    // Removes the ids of processes that no longer run from the pid list of the object.
    static void PurgeDeadProcesses(const GBuffer& identifier);
    // The names (without "/") of every shared-memory object of the machine; empty when unreadable.
    static void ListObjectNames(GTable<GBuffer>& names);
    static void RemoveObject(const GBuffer& identifier);  // unlinks the name; users keep their mapping

    int32_t GetDataSize() const { return totalSize_ - kHeaderSize; }
    // Plain copies at a data-area offset; the caller keeps them inside the data area.
    void ReadData(int32_t offset, void* destination, int32_t count) const;
    void WriteData(int32_t offset, const void* source, int32_t count);

private:
    struct Header;

    void SetNames(const GBuffer& sessionName, const GBuffer& name);
    void Open();
    void CreateOrOpen(int32_t dataSize, bool& created);
    void Map(int32_t size);
    void Unmap();
    void CheckHeader(int32_t expectedTotalSize);
    void Attach();
    void Detach();
    [[noreturn]] void Fail(int32_t code);
    Header* GetHeader() const;

    GBuffer sessionName_;
    GBuffer identifier_;
    int32_t descriptor_ = -1;
    int32_t totalSize_ = 0;
    char* mapping_ = nullptr;
    int32_t mappedSize_ = 0;
    bool attached_ = false;
};
