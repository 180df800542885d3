// Implements the put-in-place of a finished download through the components' own local-file
// writer, with the kit's errors.
#include "network/core/internal/GNLocalFilePlacement.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/streams/PUNIXFileItems.h"
#include "compat/ipworks/internal/LocalDownload.h"
#include "compat/posix/ItemCopy.h"
#include "compat/posix/PosixIO.h"
#include "network/core/GNException.h"
#include "network/core/internal/GNMessageIds.h"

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

void GNLocalFilePlacement::PutInPlace(const GPathName& finished, bool replaceExisting)
{
    const PosixIO::Descriptor from(PosixIO::RetryInterrupted(
        [&] { return open(PUNIXPathBytes(finished).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); }));
    struct statx status {};
    int error = from.IsOpen() ? 0 : errno;
    if (error == 0 && statx(from.Get(), "", AT_EMPTY_PATH, STATX_SIZE | STATX_BLOCKS, &status) != 0)
        error = errno;
    if (error == 0)
        error = PosixCopy::CopyData(from.Get(), file_->Descriptor(), status);
    if (error == 0)
        error = file_->Commit(replaceExisting);
    if (error != 0) {
        file_->Discard();
        throw GNException(error == EEXIST && !replaceExisting ? kGNErrLocalFileExists : kGNErrCouldNotOpenFile);
    }
}
