#include "GFileInStream.h"

#include <algorithm>

#include "GBuffer.h"
#include "GExceptionContext.h"

GFileInStream::GFileInStream(const GPathName& path) : file_(new File(path, false))
{
    // On failure the member's release closes any descriptor the open stored.
    GExceptionContextScope scope(file_->GetPathName());
    file_->OpenOnce(GFileOpenMode::Read);
}

GFileInStream::GFileInStream(const GSharedPtr<File>& file, int64_t position)
    : file_(file), position_(position)
{
}

// The count of the shared file object is not atomic: clones change it under the file's mutex.
// The last reference lets go outside the mutex, which dies with the file object.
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
    file_->MoveTo(position_);  // the file object's read names the path in its errors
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
