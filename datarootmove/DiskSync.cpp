// Implements the disk syncs of the move over syncfs and fsync of an open folder.
#include "DiskSync.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>

#include "compat/posix/PosixIO.h"

namespace {

template <typename Sync>
bool syncOpenFolder(const QString& folder, Sync sync)
{
    const int fd = PosixIO::RetryInterrupted(
        [&] { return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return false;
    const bool synced = sync(fd) == 0;
    return PosixIO::CloseDescriptor(fd) == 0 && synced;
}

}  // namespace

bool syncFileSystemOf(const QString& folder)
{
    return syncOpenFolder(folder, ::syncfs);
}

bool syncFolder(const QString& folder)
{
    return syncOpenFolder(folder, ::fsync);
}
