// Implements the put-in-place of a finished download: the file copy for a new file, the atomic
// writer for one that is replaced.
#include "network/core/internal/GNLocalFilePlacement.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "base/files/GFileSystem.h"
#include "base/files/GPathName.h"
#include "base/messages/GErrorCodes.h"
#include "base/messages/GException.h"
#include "base/messages/GExceptionContext.h"
#include "base/messages/PUNIXSystemException.h"
#include "base/streams/PUNIXFileItems.h"
#include "compat/ipworks/internal/LocalDownload.h"
#include "compat/posix/ItemCopy.h"
#include "compat/posix/PosixIO.h"

namespace {

void ThrowOnError(int error)
{
    if (error != 0)
        throw PUNIXSystemException(error);
}

// The bytes of `finished` through the atomic writer onto `target`, which takes over everything of
// the file there but its contents and times.
void ReplaceThroughWriter(const GPathName& finished, const std::string& target)
{
    const PosixIO::Descriptor from(
        PosixIO::RetryInterrupted([&] { return open(PUNIXPathBytes(finished).c_str(), O_RDONLY | O_CLOEXEC); }));
    if (!from.IsOpen())
        ThrowOnError(errno);
    struct statx status {};
    if (statx(from.Get(), "", AT_EMPTY_PATH, STATX_SIZE | STATX_BLOCKS, &status) != 0)
        ThrowOnError(errno);
    PosixIO::AtomicFile file;
    ThrowOnError(file.Open(target, ipworks::LocalDownloadOptions()));
    ThrowOnError(PosixCopy::CopyData(from.Get(), file.Descriptor(), status));
    ThrowOnError(file.Commit());
}

}  // namespace

void GNPutLocalFileInPlace(const GPathName& finished, const GPathName& destination, bool replaceExisting)
{
    // A new file is made as ever (its mode from the download's, its Finder codes from its name);
    // the copy never goes over a file that is there.
    try {
        GFileSystem::CopyFile(finished, destination, false, true);
        return;
    } catch (const GException& e) {
        // Only a file there is replaced; over anything else the copy's failure stands.
        if (!replaceExisting || e.GetCode() != kErrDuplicateName || !GFileSystem::IsFile(destination))
            throw;
    }
    GExceptionContextScope context(kMsgCopying, finished, destination);
    // The file the copy found there: a link stands for its target, as for the copy.
    GPathName target = destination;
    if (GFileSystem::IsAlias(destination))
        GFileSystem::ResolveAlias(destination, target);
    ReplaceThroughWriter(finished, PUNIXPathBytes(target));
}
