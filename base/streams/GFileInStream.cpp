// Implements the file input stream. Clones share one file object, each with a position of its
// own, and change the object's count only under the file's mutex.

#include "GFileInStream.h"

#include <algorithm>

#include "base/core/GBuffer.h"
#include "base/messages/GExceptionContext.h"

GFileInStream::GFileInStream(const GPathName& path) : file_(new File(path, false))
{
    // If opening fails, releasing the member closes any descriptor the open had already stored.
    GExceptionContextScope scope(file_->GetPathName());
    file_->OpenOnce(GFileOpenMode::Read);
}

GFileInStream::GFileInStream(const GSharedPtr<File>& file, int64_t position) : file_(file), position_(position)
{
}

// The shared file object's count is not atomic, so clones change it only under the file's mutex.
// The last reference is released outside the mutex, because the mutex is destroyed with the file
// object.
GFileInStream::~GFileInStream()
{
    GMutex& mutex = file_->GetMutex();
    mutex.Lock();
    const bool shared = file_.UseCount() > 1;
    if (shared)
        file_.Reset();
    mutex.Unlock();
}

GInStream* GFileInStream::Clone()
{
    GMutexHolder hold(file_->GetMutex());
    return new GFileInStream(file_, position_);
}

int32_t GFileInStream::Read(GBuffer& out, int32_t n)
{
    GMutexHolder hold(file_->GetMutex());
    file_->MoveTo(position_);  // read through the file object, whose errors name the path
    const int32_t count = file_->Read(out, n);
    if (count == 0)
        return -1;
    position_ += count;
    return count;
}

int64_t GFileInStream::Skip(int64_t n)
{
    const int64_t size = GetSize();
    const int64_t move = n >= 0 ? std::max<int64_t>(0, std::min(n, size - position_)) : std::max(n, -position_);
    position_ += move;
    return move;
}

void GFileInStream::Reset()
{
    position_ = 0;
}

int64_t GFileInStream::GetSize()
{
    GMutexHolder hold(file_->GetMutex());
    GExceptionContextScope scope(file_->GetPathName());
    return file_->GetKnownSize();
}
