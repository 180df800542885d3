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

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>

#include "InstancesFactory.h"
#include "XmlTree.h"
#include "compat/posix/AtomicFile.h"
#include "compat/posix/PosixIO.h"

namespace ZvCore {

BaseFileHandler* BaseFileHandler::sInstance = nullptr;

namespace {

constexpr int kCompactIndent = -1;
constexpr int kIndent = 4;
constexpr qint64 kLargestFile = std::numeric_limits<int>::max() - 1;

// Reads the file to its end straight into `bytes`, sized by what fstat said: a file that does not
// change while it is read takes one read, and a short read ends it only once that size is reached.
bool readToEnd(int fd, qint64 size, QByteArray& bytes)
{
    qint64 have = 0;
    bytes.resize(int(std::min(size + 1, kLargestFile)));
    for (;;) {
        if (have == bytes.size()) {
            if (have >= kLargestFile)
                return false;
            bytes.resize(int(std::min(have * 2 + 1, kLargestFile)));
        }
        const qint64 wanted = bytes.size() - have;
        const ssize_t got = PosixIO::RetryInterrupted([&] { return ::read(fd, bytes.data() + have, size_t(wanted)); });
        if (got < 0)
            return false;
        have += got;
        if (got == 0 || (got < wanted && have >= size))
            break;
    }
    bytes.resize(int(have));
    return true;
}

}  // namespace

QByteArray BaseFileHandler::readFile(const QString& path, bool* ok) const
{
    bool read = false;
    QByteArray bytes;
    // Only regular files are read: a folder cannot be, and a pipe must not keep the reader waiting.
    const int fd = path.isEmpty() ? -1 : ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat info {};
        read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kLargestFile &&
               readToEnd(fd, info.st_size, bytes);
        PosixIO::CloseDescriptor(fd);
    }
    if (ok != nullptr)
        *ok = read;
    return read ? bytes : QByteArray();
}

bool BaseFileHandler::writeFile(const QString& path, const QByteArray& data) const
{
    if (path.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    PosixIO::AtomicFile::Options options;
    options.sync = syncEachWrite_;
    const int error = PosixIO::WriteFileAtomically(QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString(),
                                                   std::string_view(data.constData(), size_t(data.size())), options);
    errno = error;
    return error == 0;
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
