// Implements the file object under the file streams: opening once, reads and writes at the cached
// position, and sizes. A pending move survives a size query, and reopening never empties the file.

#include "GFileBase.h"

#include "base/core/GBuffer.h"
#include "base/messages/GException.h"
#include "base/messages/GExceptionContext.h"
#include "PUNIXFileItems.h"

template <class Imp>
GFileBase<Imp>::GFileBase(const GPathName& path, bool deleteOnClose)
    : path_(path), deleteOnClose_(deleteOnClose), mutex_(new GMutex)
{
}

template <class Imp>
GFileBase<Imp>::~GFileBase()
{
    try {
        Imp::Close();
    } catch (const GException&) {
    }
    if (!deleteOnClose_)
        return;
    try {
        PUNIXDeleteFile(path_);
    } catch (const GException&) {
    }
}

template <class Imp>
int64_t GFileBase<Imp>::GetPosition()
{
    if (cachedPosition_ == -1)
        cachedPosition_ = Imp::GetPosition();
    return cachedPosition_;
}

template <class Imp>
void GFileBase<Imp>::OpenOnce(uint32_t mode)
{
    if (isOpen_)
        return;
    openMode_ = mode;
    reopenPending_ = false;
    Imp::Open(mode);
    isOpen_ = true;
}

template <class Imp>
int32_t GFileBase<Imp>::Read(GBuffer& out, int32_t n)
{
    GExceptionContextScope scope(path_);
    out.SetLength(0);
    if (n <= 0)
        return 0;
    if (seekPending_) {
        Imp::SyncPosition();
        seekPending_ = false;
    }
    return Imp::Read(out, n);
}

template <class Imp>
int32_t GFileBase<Imp>::Write(const GBuffer& data)
{
    GExceptionContextScope scope(path_);
    if (reopenPending_) {
        seekPending_ = cachedPosition_ != 0;
        reopenPending_ = false;
        // Opening again never empties the file, so what was written before stays.
        Imp::Reopen(openMode_ & ~uint32_t(GFileOpenMode::Truncate));
    }
    if (data.IsEmpty())
        return 0;
    if (seekPending_) {
        Imp::SyncPosition();
        seekPending_ = false;
    }
    return Imp::Write(data);
}

template <class Imp>
void GFileBase<Imp>::MoveTo(int64_t position)
{
    if (position == cachedPosition_)
        return;
    cachedPosition_ = position;
    seekPending_ = true;
}

template <class Imp>
int64_t GFileBase<Imp>::GetKnownSize()
{
    if (cachedSize_ != -1)
        return cachedSize_;
    // Asking the platform for the size clears the cached position. A move that is still pending
    // is restored afterwards, so the next read or write still happens where it was asked to.
    const int64_t target = cachedPosition_;
    cachedSize_ = Imp::GetSize();
    if (seekPending_)
        cachedPosition_ = target;
    return cachedSize_;
}

template class GFileBase<PUNIXFileImp>;
