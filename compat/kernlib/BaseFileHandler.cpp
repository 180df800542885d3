// Implements whole-file reads and atomic replacement of the server's files: a hidden owner-only
// temporary sibling is written, synced, given the old file's mode and owner, and renamed over the
// target.
#include "BaseFileHandler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "InstancesFactory.h"
#include "XmlTree.h"
#include "compat/posix/PosixIO.h"

namespace ZvCore {

BaseFileHandler* BaseFileHandler::sInstance = nullptr;

namespace {

constexpr int kCompactIndent = -1;
constexpr int kIndent = 4;
constexpr int kTemporaryNameTries = 100;

// Creates a new hidden sibling of `target` that only its owner can read: it gets its final mode
// only when complete.
int createTemporarySibling(const QFileInfo& target, QByteArray& temporaryPath)
{
    for (int i = 0; i < kTemporaryNameTries; ++i) {
        const std::string name =
            PosixIO::RandomHiddenName("." + QFile::encodeName(target.fileName()).toStdString() + ".", 8, ".tmp");
        temporaryPath =
            QByteArray::fromStdString(PosixIO::JoinPath(QFile::encodeName(target.absolutePath()).toStdString(), name));
        const int fd = ::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The process's umask, read where the kernel shows it, so the mask is not changed even for a
// moment (other threads may be creating files).
mode_t currentUmask()
{
    std::string status;
    if (PosixIO::ReadWholeFile("/proc/self/status", status) == 0) {
        const size_t at = status.find("\nUmask:");
        if (at != std::string::npos)
            return mode_t(std::strtoul(status.c_str() + at + 7, nullptr, 8)) & 0777;
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// The replacement gets the old file's permissions and, where we may, its owner (`old` is null
// for a new file); a new file the mode any new file gets.
bool giveFinalModeAndOwner(int fd, const struct stat* old)
{
    if (old == nullptr)
        return ::fchmod(fd, 0666 & ~currentUmask()) == 0;
    if (::fchown(fd, old->st_uid, old->st_gid) != 0 && geteuid() == 0)
        return false;
    return ::fchmod(fd, old->st_mode & 07777) == 0;
}

void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

QByteArray BaseFileHandler::readFile(const QString& path, bool* ok) const
{
    bool read = false;
    std::string data;
    // Only regular files are read: a folder cannot be, and a pipe must not keep the reader waiting.
    const int fd = path.isEmpty() ? -1 : ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat info {};
        read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && PosixIO::ReadToEnd(fd, data) == 0;
        PosixIO::CloseDescriptor(fd);
    }
    if (ok != nullptr)
        *ok = read;
    return read ? QByteArray(data.data(), int(data.size())) : QByteArray();
}

bool BaseFileHandler::writeFile(const QString& path, const QByteArray& data) const
{
    if (path.isEmpty())
        return false;
    const QFileInfo target(path);
    const QByteArray targetPath = QFile::encodeName(target.absoluteFilePath());
    struct stat old {};
    const bool replacing = ::stat(targetPath.constData(), &old) == 0;
    if ((!replacing && errno != ENOENT) || (replacing && S_ISDIR(old.st_mode)))
        return false;
    QByteArray temporaryPath;
    const int fd = createTemporarySibling(target, temporaryPath);
    if (fd < 0)
        return false;
    // The temporary gets its final mode only once it is complete.
    bool done = PosixIO::WriteAll(fd, data.constData(), size_t(data.size())) == 0 &&
                (!syncEachWrite_ || ::fsync(fd) == 0) && giveFinalModeAndOwner(fd, replacing ? &old : nullptr);
    done = PosixIO::CloseDescriptor(fd) == 0 && done;
    done = done && ::rename(temporaryPath.constData(), targetPath.constData()) == 0;
    if (!done) {
        ::unlink(temporaryPath.constData());
        return false;
    }
    if (syncEachWrite_)
        syncFolder(target.absolutePath());
    return true;
}

bool BaseFileHandler::writeXml(const QDomDocument& document, const QString& path, bool compact) const
{
    return writeFile(path, writeXmlTree(document, compact ? kCompactIndent : kIndent));
}

BaseFileHandler* BaseFileHandler::instance()
{
    if (sInstance == nullptr && BaseInstancesFactory::mInstance != nullptr)
        setInstance(BaseInstancesFactory::mInstance->createFileHandler());
    return sInstance;
}

void BaseFileHandler::setInstance(BaseFileHandler* handler)
{
    if (handler == sInstance)
        return;
    delete sInstance;
    sInstance = handler;
}

}  // namespace ZvCore
