// Implements the shared segment: cursor-based reads and writes of bytes, integers and counted
// byte strings. Transfers are clamped to the data area, so a bad cursor or length never reaches
// past it.

#include "GIPCSharedSegment.h"

#include <algorithm>

#include "base/messages/GException.h"
#include "base/messages/GErrorCodes.h"
#include "GSharedMemory.h"

GIPCSharedSegment::GIPCSharedSegment(const GBuffer& sessionName, const GBuffer& name) : lock_(kIPCNameSharedLock, name)
{
    Hold hold(*this);
    memory_ = new GSharedMemory(sessionName, GIPCPrefixedName(kIPCNameSharedData, name));
}

GIPCSharedSegment::GIPCSharedSegment(const GBuffer& sessionName, const GBuffer& name, int32_t dataSize, bool& created,
                                     std::initializer_list<int32_t> initialWords)
    : lock_(kIPCNameSharedLock, name)
{
    Hold hold(*this);
    memory_ = new GSharedMemory(sessionName, GIPCPrefixedName(kIPCNameSharedData, name), dataSize, created);
    if (created)
        WriteInitialWords(initialWords);
}

GIPCSharedSegment::~GIPCSharedSegment()
{
    Lock();
    delete memory_;
    memory_ = nullptr;
    nesting_ = 0;
    lock_.Unlock();
}

void GIPCSharedSegment::WriteInitialWords(std::initializer_list<int32_t> words)
{
    try {
        cursor_ = 0;
        for (int32_t word : words)
            WriteInt(word);
    } catch (...) {
        delete memory_;
        memory_ = nullptr;
        throw;
    }
}

void GIPCSharedSegment::Lock()
{
    if (nesting_++ == 0)
        lock_.Lock();
}

void GIPCSharedSegment::Unlock()
{
    if (nesting_ > 0 && --nesting_ == 0)
        lock_.Unlock();
}

int32_t GIPCSharedSegment::GetDataSize()
{
    Hold hold(*this);
    return memory_->GetDataSize();
}

int64_t GIPCSharedSegment::BytesLeft()
{
    return int64_t(memory_->GetDataSize()) - cursor_;
}

// How many of n bytes can move at the cursor: 0 when the cursor is outside the data area.
int32_t GIPCSharedSegment::TransferCount(int32_t n)
{
    if (cursor_ < 0 || BytesLeft() <= 0 || n <= 0)
        return 0;
    return int32_t(std::min<int64_t>(n, BytesLeft()));
}

int32_t GIPCSharedSegment::Read(void* destination, int32_t n)
{
    Hold hold(*this);
    const int32_t count = TransferCount(n);
    if (count > 0)
        memory_->ReadData(cursor_, destination, count);
    cursor_ += count;
    return count;
}

int32_t GIPCSharedSegment::Write(const void* source, int32_t n)
{
    Hold hold(*this);
    const int32_t count = TransferCount(n);
    if (count > 0)
        memory_->WriteData(cursor_, source, count);
    cursor_ += count;
    return count;
}

int32_t GIPCSharedSegment::ReadBuffer(GBuffer& buffer, int32_t n)
{
    Hold hold(*this);
    // Makes room only for the bytes the data area still holds, not for all that was asked, so a
    // huge n cannot make it allocate.
    const int32_t room = int32_t(std::max<int64_t>(0, std::min<int64_t>(n, BytesLeft())));
    buffer.SetLength(room);
    const int32_t count = room > 0 ? Read(buffer.GetData(), room) : 0;
    buffer.SetLength(count);
    return count;
}

int32_t GIPCSharedSegment::WriteBuffer(const GBuffer& buffer)
{
    if (buffer.IsEmpty())
        return 0;
    Hold hold(*this);
    return Write(buffer.GetBytes(), buffer.GetLength());
}

namespace {

bool InsideDataArea(int32_t offset, int32_t n, int32_t dataSize)
{
    return offset >= 0 && n >= 0 && int64_t(offset) + n <= dataSize;
}

}  // namespace

bool GIPCSharedSegment::CopyOut(int32_t offset, void* destination, int32_t n) const
{
    if (!InsideDataArea(offset, n, memory_->GetDataSize()))
        return false;
    memory_->ReadData(offset, destination, n);
    return true;
}

bool GIPCSharedSegment::CopyIn(int32_t offset, const void* source, int32_t n)
{
    if (!InsideDataArea(offset, n, memory_->GetDataSize()))
        return false;
    memory_->WriteData(offset, source, n);
    return true;
}

int32_t GIPCSharedSegment::ReadInt()
{
    Hold hold(*this);
    if (BytesLeft() < 4)
        throw GSimpleException(kErrShmNotEnoughData);
    const int32_t start = cursor_;
    int32_t value = 0;
    if (Read(&value, 4) != 4) {
        cursor_ = start;
        throw GSimpleException(kErrShmReadFailed);
    }
    return value;
}

void GIPCSharedSegment::WriteInt(int32_t value)
{
    Hold hold(*this);
    if (BytesLeft() < 4)
        throw GSimpleException(kErrShmNoSpaceToWrite);
    const int32_t start = cursor_;
    if (Write(&value, 4) != 4) {
        cursor_ = start;
        throw GSimpleException(kErrShmWriteFailed);
    }
}

void GIPCSharedSegment::ReadCountedBuffer(GBuffer& buffer)
{
    Hold hold(*this);
    const int32_t start = cursor_;
    try {
        const int32_t length = ReadInt();
        if (BytesLeft() < length)
            throw GSimpleException(kErrShmNotEnoughData);
        // A negative length reads nothing and so fails here as well.
        if (ReadBuffer(buffer, length) != length)
            throw GSimpleException(kErrShmReadFailed);
    } catch (const GException&) {
        cursor_ = start;
        throw;
    }
}

void GIPCSharedSegment::WriteCountedBuffer(const GBuffer& buffer)
{
    Hold hold(*this);
    const int32_t length = buffer.GetLength();
    if (BytesLeft() < length || BytesLeft() < 4)
        throw GSimpleException(kErrShmNoSpaceToWrite);
    const int32_t start = cursor_;
    if (Write(&length, 4) != 4 || WriteBuffer(buffer) != length) {
        cursor_ = start;
        throw GSimpleException(kErrShmWriteFailed);
    }
}
