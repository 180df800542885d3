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
#include "compat/posix/AtomicFile.h"
#include "compat/posix/PosixIO.h"

namespace ZvCore {

BaseFileHandler* BaseFileHandler::sInstance = nullptr;

namespace {

constexpr int kCompactIndent = -1;
constexpr int kIndent = 4;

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
    PosixIO::AtomicFile::Options options;
    options.sync = syncEachWrite_;
    return PosixIO::WriteFileAtomically(QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString(),
                                        std::string_view(data.constData(), size_t(data.size())), options) == 0;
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
