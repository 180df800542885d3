// Implements the safe save of a whole file: the bytes go to a new hidden owner-only sibling, which
// takes over the old file's owner, mode and extended attributes and is then renamed over it in one
// step.

#include "PUNIXSafeSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/core/GBuffer.h"
#include "base/messages/GExceptionContext.h"
#include "base/files/GPathName.h"
#include "base/core/GTrace.h"
#include "base/streams/PUNIXFileImp.h"
#include "base/streams/PUNIXFileItems.h"
#include "base/messages/PUNIXSystemException.h"
#include "compat/posix/AtomicFile.h"
#include "compat/posix/PosixIO.h"

namespace {

[[noreturn]] void ThrowError(int error)
{
    throw PUNIXSystemException(error);
}

void ThrowOnError(int error)
{
    if (error != 0)
        ThrowError(error);
}

// The file the bytes are for: a symbolic link stands for its target.
std::string TargetOf(const GPathName& path)
{
    std::string bytes = PUNIXPathBytes(path);
    struct stat info;
    if (lstat(bytes.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char* real = realpath(bytes.c_str(), nullptr);
        if (real == nullptr)
            ThrowError(errno);
        bytes = real;
        std::free(real);
    }
    return bytes;
}

}  // namespace

void PUNIXSaveFileSafely(const GPathName& path, const GBuffer& contents)
{
    GExceptionContextScope scope(path);
    PUNIXCheckPath(path);
    const GPathName parent = path.GetParent();
    if (!PUNIXIsFolder(parent))
        PUNIXCreateFolder(parent);
    const std::string target = TargetOf(path);

    struct stat old;
    const bool replacing = stat(target.c_str(), &old) == 0;
    if (!replacing && errno != ENOENT)
        ThrowError(errno);
    if (replacing && S_ISDIR(old.st_mode))
        ThrowError(EISDIR);
    // Another process writing the file keeps it, as it would keep a file stream out.
    if (replacing && PUNIXIsFileLocked(path))
        ThrowError(EAGAIN);

    // Owner-only while it fills; the old file's owner and mode (never more open) at the commit.
    PosixIO::AtomicFile sibling;
    ThrowOnError(sibling.Open(target));
    ThrowOnError(sibling.Write(contents.GetBytes(), size_t(contents.GetLength())));
    ThrowOnError(sibling.Commit());
    // A rename that is not yet on disk leaves the old or the new file, both complete.
    if (const int error = sibling.FolderSyncError())
        GTraceIgnoredFailure("syncing the folder of a saved file", error);
}
