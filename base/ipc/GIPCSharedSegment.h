#pragma once

#include <cstdint>
#include <initializer_list>

#include "base/core/GBuffer.h"
#include "GIPMutexBase.h"
#include "base/core/GNonCopyable.h"

class GSharedMemory;

// A shared-memory object with its inter-process lock beside it: cursor-based reads and writes of
// bytes, 32-bit integers (host order) and counted byte strings, each under the lock. For the name
// N the data object is "TmrShD" + N and the lock "TmrShL" + N, so N has at most 22 characters.
class GIPCSharedSegment : private GNonCopyable {
public:
    // Opens an existing segment (errors of GIPMutex and GSharedMemory's open).
    GIPCSharedSegment(const GBuffer& sessionName, const GBuffer& name);
    // Creates the segment with dataSize data bytes or opens it. A new segment gets initialWords
    // written from offset 0 under the same hold of the lock that created it, so no other process
    // ever sees it uninitialised.
    GIPCSharedSegment(const GBuffer& sessionName, const GBuffer& name, int32_t dataSize, bool& created,
                      std::initializer_list<int32_t> initialWords = {});
    ~GIPCSharedSegment();

    // Nested enter and leave: the outermost pair takes and releases the inter-process lock.
    void Lock();
    void Unlock();

    // Holds the segment's lock for the lifetime of the scope.
    class Hold : private GNonCopyable {
    public:
        explicit Hold(GIPCSharedSegment& segment) : segment_(segment) { segment_.Lock(); }
        ~Hold() { segment_.Unlock(); }

    private:
        GIPCSharedSegment& segment_;
    };

    int32_t GetCursor() const { return cursor_; }
    void SetCursor(int32_t cursor) { cursor_ = cursor; }
    int32_t GetDataSize();

    // Copy up to n bytes at the cursor and advance it; 0 when the cursor is outside the data area.
    int32_t Read(void* destination, int32_t n);
    int32_t Write(const void* source, int32_t n);
    int32_t ReadBuffer(GBuffer& buffer, int32_t n);  // the buffer's length becomes the count read
    int32_t WriteBuffer(const GBuffer& buffer);

    // Throw GSimpleException kErrShmNotEnoughData/kErrShmReadFailed (reads) or
    // kErrShmNoSpaceToWrite/kErrShmWriteFailed (writes); a failed counted transfer puts the cursor
    // back where it was.
    int32_t ReadInt();
    void WriteInt(int32_t value);
    void ReadCountedBuffer(GBuffer& buffer);
    void WriteCountedBuffer(const GBuffer& buffer);

    // One bounds-checked copy at a data-area offset, for a caller that holds the lock; the cursor
    // stays. False, copying nothing, when [offset, offset + n) is not inside the data area.
    bool CopyOut(int32_t offset, void* destination, int32_t n) const;
    bool CopyIn(int32_t offset, const void* source, int32_t n);

private:
    int64_t BytesLeft();  // after the cursor; negative when the cursor lies beyond the data area
    int32_t TransferCount(int32_t n);
    void WriteInitialWords(std::initializer_list<int32_t> words);

    int32_t cursor_ = 0;
    int32_t nesting_ = 0;
    GIPMutex lock_;
    GSharedMemory* memory_ = nullptr;  // owned
};
