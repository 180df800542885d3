// Implements the tool's file handler: plain folder creation for every copy, pending Qt events
// processed before an item whenever some time has passed, so the progress dialog stays painted,
// and the links copied whose absolute target lies in the old root noted.
#include "DRMFileHandler.h"

#include <limits.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "ToolLog.h"

namespace {

// Often enough for the progress window to stay painted, seldom enough to cost nothing per file.
constexpr qint64 kEventIntervalMs = 20;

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
    const bool copied = Talmero::FileHandler::copyFile(source, destination, outPath, hookText, context);
    QByteArray text(PATH_MAX, '\0');
    const ssize_t length = ::readlink(QFile::encodeName(source).constData(), text.data(), size_t(text.size()));
    if (copied && length > 0) {
        text.truncate(int(length));
        linkCopied(source, text);
    }
    return copied;
}

void DRMFileHandler::linkCopied(const QString& source, const QByteArray& text)
{
    if (linkRoot_.isEmpty() || !text.startsWith('/'))
        return;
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
