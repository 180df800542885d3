// Implements whole-file reads and atomic replacement of the server's files: a hidden temporary
// sibling is written, synced, given the old file's mode and owner, and renamed over the target.
#include "BaseFileHandler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cerrno>

#include "InstancesFactory.h"
#include "compat/posix/PosixIO.h"

namespace ZvCore {

BaseFileHandler* BaseFileHandler::sInstance = nullptr;

namespace {

constexpr int kCompactIndent = -1;
constexpr int kIndent = 4;
constexpr int kTemporaryNameTries = 100;

// Creates a new hidden sibling of `target` with the default mode filtered by the umask.
int createTemporarySibling(const QFileInfo& target, QByteArray& temporaryPath)
{
    for (int i = 0; i < kTemporaryNameTries; ++i) {
        const std::string name =
            PosixIO::RandomHiddenName("." + QFile::encodeName(target.fileName()).toStdString() + ".", 8, ".tmp");
        temporaryPath =
            QByteArray::fromStdString(PosixIO::JoinPath(QFile::encodeName(target.absolutePath()).toStdString(), name));
        const int fd = ::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The replacement keeps the old file's permissions and, where we may, its owner.
bool keepModeAndOwner(int fd, const QByteArray& targetPath)
{
    struct stat old {};
    if (::stat(targetPath.constData(), &old) != 0)
        return errno == ENOENT;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && geteuid() == 0)
        return false;
    return ::fchmod(fd, old.st_mode & 07777) == 0;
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
    QByteArray data;
    QFile file(path);
    if (!path.isEmpty() && !QFileInfo(path).isDir() && file.open(QIODevice::ReadOnly)) {
        data = file.readAll();
        read = file.error() == QFileDevice::NoError;
    }
    if (ok != nullptr)
        *ok = read;
    return read ? data : QByteArray();
}

bool BaseFileHandler::writeFile(const QString& path, const QByteArray& data) const
{
    if (path.isEmpty())
        return false;
    const QFileInfo target(path);
    if (target.isDir())
        return false;
    QByteArray temporaryPath;
    const int fd = createTemporarySibling(target, temporaryPath);
    if (fd < 0)
        return false;
    const QByteArray targetPath = QFile::encodeName(target.absoluteFilePath());
    bool done = PosixIO::WriteAll(fd, data.constData(), size_t(data.size())) == 0 && keepModeAndOwner(fd, targetPath) &&
                (!syncEachWrite_ || ::fsync(fd) == 0);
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
    // In the encoding the document declares (UTF-8 when it declares none), never UTF-8 bytes
    // under another declaration.
    QByteArray bytes;
    QTextStream stream(&bytes);
    stream.setCodec("UTF-8");
    document.save(stream, compact ? kCompactIndent : kIndent, QDomNode::EncodingFromDocument);
    stream.flush();
    return writeFile(path, bytes);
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
