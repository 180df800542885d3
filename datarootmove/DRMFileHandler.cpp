// Implements the tool's file handler: plain folder creation for every copy, pending Qt events
// processed before a file whenever some time has passed, so the progress dialog stays painted, plain files copied to a free
// name in one pass with their attributes.
#include "DRMFileHandler.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "fileops/BasicFrameworkSafeInitializer.h"
#include "base/messages/GException.h"
#include "base/files/GFileSystem.h"
#include "base/files/GPathName.h"
#include "fileops/QtConverters.h"
#include "ToolLog.h"

namespace {

// Often enough for the progress window to stay painted, seldom enough to cost nothing per file.
constexpr qint64 kEventIntervalMs = 20;

bool linkStatus(const QString& path, struct stat& status)
{
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

bool isMissing(const QString& path)
{
    struct stat status;
    return !linkStatus(path, status) && errno == ENOENT;
}

// A regular file (`status` is the source's) without a "._" companion beside it, going to a name
// nothing has: the only case the one-pass copy takes; everything else goes through the file
// handler's own copy.
bool isPlainCopy(const QString& source, const struct stat& status, const QString& destination)
{
    if (!S_ISREG(status.st_mode) || !convertsWhole(source) || !convertsWhole(destination))
        return false;
    const int slash = source.lastIndexOf(QLatin1Char('/'));
    const QString companion = source.left(slash + 1) + QStringLiteral("._") + source.mid(slash + 1);
    return isMissing(companion) && isMissing(destination);
}

}  // namespace

DRMFileHandler::~DRMFileHandler() = default;

bool DRMFileHandler::copyFolder(const QString& source, const QString& destination, QString* outPath, QString* hookText,
                                void* context)
{
    return Talmero::FileHandler::copyFolder(source, destination, outPath, hookText, context, true);
}

bool DRMFileHandler::copyFile(const QString& source, const QString& destination, QString* outPath, QString* hookText,
                              void* context)
{
    QFileInfo destinationInfo(destination);
    const QString absoluteSource = QFileInfo(source).absoluteFilePath();
    const QString absoluteDestination = destinationInfo.absoluteFilePath();
    struct stat status;
    const bool found = linkStatus(absoluteSource, status);
    if (found && S_ISLNK(status.st_mode) && !linkRoot_.isEmpty())
        noteLink(source);
    if (found && isPlainCopy(absoluteSource, status, absoluteDestination)) {
        QDir folder = destinationInfo.absoluteDir();
        QString name = destinationInfo.fileName();
        if (!keepAlive(name, destinationInfo, folder, hookText, context))
            return false;
        const Talmero::BasicFrameworkSafeInitializer framework;
        // The copy is made under a temporary name and takes its own name only when complete.
        try {
            if (framework.started() && name == destinationInfo.fileName()) {
                GFileSystem::CopyFileWithAttributes(toGPathName(absoluteSource, false),
                                                    toGPathName(absoluteDestination, false), false);
                if (outPath)
                    *outPath = absoluteDestination;
                return true;
            }
        } catch (const GException& error) {
            logWarning(QStringLiteral("One-pass copy failed, copying again: ") + toQString(error.GetFullText()),
                       QStringLiteral("DRMFileHandler::copyFile"));
        }
    }
    return Talmero::FileHandler::copyFile(source, destination, outPath, hookText, context);
}

void DRMFileHandler::noteLink(const QString& source)
{
    QByteArray text(PATH_MAX, '\0');
    const ssize_t length = ::readlink(QFile::encodeName(source).constData(), text.data(), size_t(text.size()));
    if (length <= 0 || text.at(0) != '/')
        return;
    text.truncate(int(length));
    const QString written = QDir::cleanPath(QFile::decodeName(text));
    if (written == linkRoot_ || written.startsWith(linkRoot_ + QLatin1Char('/')))
        linksNoted_.append(source);
}

void DRMFileHandler::logError(const QString& message, const QString& where)
{
    lastError_ = message;
    toolLog(ZvCore::BasicQtLogger::Error, message, where);
}

void DRMFileHandler::logWarning(const QString& message, const QString& where)
{
    toolLog(ZvCore::BasicQtLogger::Warning, message, where);
}

void DRMFileHandler::logInfo(const QString& message, const QString& where)
{
    toolLog(ZvCore::BasicQtLogger::Info, message, where);
}

bool DRMFileHandler::keepAlive(QString& name, QFileInfo& destinationInfo, QDir& destinationFolder, QString* hookText,
                               void* context)
{
    if (!sinceEvents_.isValid() || sinceEvents_.elapsed() >= kEventIntervalMs) {
        QCoreApplication::processEvents();
        sinceEvents_.start();
    }
    return true;
}
