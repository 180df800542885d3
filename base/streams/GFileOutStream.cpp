// Implements the file output stream: writing from the start, relative seeks clamped to the file's
// range, and a size that is asked from the system once and then kept up to date by writes.

#include "GFileOutStream.h"

#include <limits>

#include "base/messages/GExceptionContext.h"
#include "PUNIXFileItems.h"

namespace {

// Returns base + delta, clamped to the range from 0 to the largest position.
int64_t ClampedTarget(int64_t base, int64_t delta)
{
    int64_t target;
    if (__builtin_add_overflow(base, delta, &target))
        return delta < 0 ? 0 : std::numeric_limits<int64_t>::max();
    return target < 0 ? 0 : target;
}

}  // namespace

GFileOutStream::GFileOutStream(const GPathName& path, bool truncate) : file_(new GFileBase<PUNIXFileImp>(path, false))
{
    try {
        GExceptionContextScope scope(file_->GetPathName());
        if (!PUNIXIsFile(path))
            PUNIXCreateFile(path);
        const uint32_t mode = GFileOpenMode::Write | GFileOpenMode::Create;
        file_->OpenOnce(truncate ? mode | GFileOpenMode::Truncate : mode);
    } catch (...) {
        delete file_;
        throw;
    }
}

GFileOutStream::~GFileOutStream()
{
    if (ownsFile_)
        delete file_;
}

int32_t GFileOutStream::Write(const GBuffer& data)
{
    return file_->Write(data);
}

int64_t GFileOutStream::Seek(int64_t delta)
{
    GExceptionContextScope scope(file_->GetPathName());
    const int64_t current = file_->GetPosition();
    file_->MoveTo(ClampedTarget(current, delta));
    return file_->GetPosition() - current;
}

void GFileOutStream::Rewind()
{
    GExceptionContextScope scope(file_->GetPathName());
    file_->MoveTo(0);
}

void GFileOutStream::Flush()
{
    file_->Flush();
}

int64_t GFileOutStream::GetSize()
{
    GExceptionContextScope scope(file_->GetPathName());
    return file_->GetKnownSize();
}
