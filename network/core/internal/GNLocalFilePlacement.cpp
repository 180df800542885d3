// Implements the put-in-place of a finished download through the components' own local-file
// writer, with the kit's errors.
#include "network/core/internal/GNLocalFilePlacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/streams/PUNIXFileItems.h"
#include "compat/ipworks/internal/LocalDownload.h"
#include "compat/posix/ItemCopy.h"
#include "compat/posix/PosixIO.h"
#include "network/core/GNException.h"
#include "network/core/internal/GNMessageIds.h"

namespace {

constexpr size_t kStreamChunk = 1 << 20;

// In order, for a device or FIFO, which cannot be written at offsets.
int Stream(int from, ipworks::LocalDownload& into)
{
    std::vector<char> buffer(kStreamChunk);
    for (;;) {
        const ssize_t got = PosixIO::RetryInterrupted([&] { return read(from, buffer.data(), buffer.size()); });
        if (got <= 0)
            return got == 0 ? 0 : errno;
        if (int error = into.Write(buffer.data(), size_t(got)))
            return error;
    }
}

}  // namespace

GNLocalFilePlacement::GNLocalFilePlacement(const GPathName& destination)
    : destination_(destination), file_(new ipworks::LocalDownload)
{
    if (file_->Open(PUNIXPathBytes(destination)) != 0)
        throw GNException(kGNErrCouldNotOpenFile);
}

GNLocalFilePlacement::~GNLocalFilePlacement() = default;

bool GNLocalFilePlacement::FoundItem() const
{
    return file_->Found();
}

void GNLocalFilePlacement::PutInPlace(const GPathName& finished, bool replaceExisting, bool clearLocked)
{
    const PosixIO::Descriptor from(PosixIO::RetryInterrupted(
        [&] { return open(PUNIXPathBytes(finished).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); }));
    struct statx status {};
    int error = from.IsOpen() ? 0 : errno;
    if (error == 0 && statx(from.Get(), "", AT_EMPTY_PATH, STATX_SIZE | STATX_BLOCKS, &status) != 0)
        error = errno;
    if (error == 0 && file_->WritesInPlace())
        error = Stream(from.Get(), *file_);
    else if (error == 0)
        error = file_->Descriptor() < 0 ? errno : PosixCopy::CopyData(from.Get(), file_->Descriptor(), status);
    if (error == 0)
        error = file_->Commit(replaceExisting, clearLocked);
    if (error == 0)
        return;
    file_->Discard();
    switch (error) {
    case EEXIST:
        throw GNException(replaceExisting ? kGNErrLocalFileChanged : kGNErrLocalFileExists);
    case ESTALE:
        throw GNException(kGNErrLocalFileChanged);
    case ipworks::LocalDownload::kAttributesNotCarried:
        throw GNException(kGNErrLocalFileAttributesNotKept);
    default:
        throw GNException(kGNErrCouldNotOpenFile);
    }
}
