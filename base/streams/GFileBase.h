#pragma once

#include <cstdint>

#include "base/core/GMutex.h"
#include "base/files/GPathName.h"
#include "base/core/GSharedPtr.h"
#include "PUNIXFileImp.h"

class GBuffer;

// The file object under the file streams: a platform file with its path, open mode, cached
// position and size, pending seek and a mutex. An object that was never opened still answers the
// file's size.
template <class Imp>
class GFileBase : public Imp {
public:
    GFileBase(const GPathName& path, bool deleteOnClose);
    ~GFileBase() override;  // closes; errors are dropped

    int64_t GetPosition() override;  // cached; asked from the system and cached when unknown
    const GPathName& GetPathName() const override { return path_; }
    int64_t GetCachedPosition() const override { return cachedPosition_; }
    void SetCachedPosition(int64_t position) override { cachedPosition_ = position; }
    int64_t GetCachedSize() const override { return cachedSize_; }
    void SetCachedSize(int64_t size) override { cachedSize_ = size; }
    bool IsReopenPending() const override { return reopenPending_; }
    virtual bool IsOpen() const { return isOpen_; }
    virtual void SetOpen(bool open) { isOpen_ = open; }

    // The next write first opens the file again (in its mode, never truncating it).
    void SetReopenPending(bool pending) { reopenPending_ = pending; }

    // Opens in a GFileOpenMode unless already open.
    void OpenOnce(uint32_t mode);
    // Up to n bytes from the cached position; 0 at the end (or for n <= 0, out emptied).
    int32_t Read(GBuffer& out, int32_t n);
    // All of data at the cached position; an empty buffer does nothing and returns 0.
    int32_t Write(const GBuffer& data);
    // Where the next read or write happens; the descriptor moves only then.
    void MoveTo(int64_t position);
    // The size, asked from the system once for the life of the object.
    int64_t GetKnownSize();
    GMutex& GetMutex() { return *mutex_; }

private:
    GPathName path_;
    bool reopenPending_ = false;
    uint32_t openMode_ = 0;
    bool deleteOnClose_;
    bool isOpen_ = false;
    bool seekPending_ = false;
    int64_t cachedPosition_ = 0;
    int64_t cachedSize_ = -1;
    GSharedPtr<GMutex> mutex_;
};

extern template class GFileBase<PUNIXFileImp>;
