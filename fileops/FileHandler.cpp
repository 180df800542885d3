// Implements what every operation of the file handler shares: the default context, the hooks,
// logging through the log dispatch, timed waits between attempts and random hidden names.

#include "FileHandler.h"

#include <QMutexLocker>
#include <QWaitCondition>

#include <fcntl.h>

#include "FileHandlerSupport.h"
#include "LogDispatch.h"

namespace Talmero {

FileHandler::FileHandler() = default;

FileHandler::~FileHandler() = default;

void FileHandler::setContext(void* context)
{
    context_ = context;
}

void FileHandler::defaultContext(void** context)
{
    if (context && !*context)
        *context = context_;
}

bool FileHandler::keepAlive(QString&, QFileInfo&, QDir&, QString*, void*)
{
    return true;
}

bool FileHandler::beforeFolderCopy(QString&, QDir&, const QString&, QString*, void*)
{
    return true;
}

void FileHandler::beforeFolderChange(const QString&)
{
}

void FileHandler::afterFolderChange(const QString&)
{
}

QString FileHandler::mapPath(const QString& path)
{
    return path;
}

void FileHandler::linkCopied(const QString&, const QByteArray&)
{
}

PosixCopy::HardLinks* FileHandler::sharedHardLinks()
{
    return nullptr;
}

void FileHandler::logError(const QString& message, const QString& where)
{
    dispatchError(message, where);
}

void FileHandler::logWarning(const QString& message, const QString& where)
{
    dispatchWarning(message, where);
}

void FileHandler::logInfo(const QString& message, const QString& where)
{
    dispatchInfo(message, where);
}

void FileHandler::timedWait(int milliseconds)
{
    // Nothing signals this condition: the wait always runs its full time.
    QMutex mutex;
    QWaitCondition condition;
    QMutexLocker lock(&mutex);
    condition.wait(&mutex, static_cast<unsigned long>(milliseconds));
}

QString FileHandler::randomUniqueName(const QString& prefix, const QString& folder)
{
    // Bounded, so that a folder that cannot be looked into does not hold the caller forever; the
    // exclusive creation or rename that follows then fails and reports it.
    QString name;
    for (int tries = 0; tries < 1000; ++tries) {
        name = prefix + QLatin1Char('_') + FileSupport::randomHex();
        if (FileSupport::inspect(FileSupport::joinPath(folder, name)).missing())
            break;
    }
    return name;
}

}  // namespace Talmero

namespace Talmero {

using namespace FileSupport;

namespace {

const QString kHiddenDeletePrefix = QStringLiteral(".~#~_del_");

// At most the last five characters of the name without ".~#~", never half of a surrogate pair.
QString deleteTag(const QString& name)
{
    QString tag = name;
    tag.remove(QStringLiteral(".~#~"));
    if (tag.size() <= 5)
        return tag;
    int start = tag.size() - 5;
    if (tag.at(start).isLowSurrogate())
        ++start;
    return tag.mid(start);
}

}  // namespace

bool FileHandler::prepareItem(const QString& path, bool readWrite, const QString& missingMessage,
                              const QString& permissionMessage, const QString& where, Item& item, OwnerAccess* access)
{
    item = inspect(path);
    if (!item.exists()) {
        logError(missingMessage + path, where);
        return false;
    }
    int error = 0;
    if (access != nullptr && !access->grant(path, readWrite ? OwnerAccess::ReadWrite : OwnerAccess::Read, error))
        logError(permissionMessage + path + QStringLiteral(". ") + errorText(error), where);
    return true;
}

QString FileHandler::hiddenDeleteName(const QString& name)
{
    QMutexLocker lock(&deleteNameMutex);
    return kHiddenDeletePrefix + deleteTag(name) + QLatin1Char('_') + randomHex();
}

bool FileHandler::setAsideAt(int folder, const char* item, const QString& name, const QByteArray& targetFolder,
                             QString& hiddenName)
{
    // The rename never replaces: a name taken between its choice and the rename makes another
    // name be drawn, so no existing entry is looked up or lost.
    for (int tries = 0; tries < 8; ++tries) {
        const QString candidate = hiddenDeleteName(name);
        int error = 0;
        if (renameNoReplaceAt(folder, item, folder, (targetFolder + candidate.toUtf8()).constData(), error)) {
            hiddenName = candidate;
            return true;
        }
        if (error != EEXIST)
            return false;
    }
    return false;
}

bool FileHandler::setAside(const QString& path, QString& asidePath)
{
    const QString parent = parentPath(path);
    QByteArray item, folder;
    if (!toDiskPath(absolutePath(path), item) || !toDiskPath(parent, folder))
        return false;
    if (!folder.endsWith('/'))
        folder += '/';
    QString hiddenName;
    if (!setAsideAt(AT_FDCWD, item.constData(), fileName(path), folder, hiddenName))
        return false;
    asidePath = joinPath(parent, hiddenName);
    return true;
}

void FileHandler::restoreAside(const QString& asidePath, const QString& target, const QString& where)
{
    int error = 0;
    if (!asidePath.isEmpty() && !renameNoReplace(asidePath, target, error))
        logError(QStringLiteral("Can't put the replaced item back: ") + asidePath + QStringLiteral(" to ") + target +
                     QStringLiteral(". ") + errorText(error),
                 where);
}

void FileHandler::carryCompanion(const QString& item, const QString& result, QString* hookText, void* context,
                                 bool move, bool copyAcrossVolumes)
{
    if (!hasCompanion(item))
        return;
    const QString companion = companionPath(item);
    if (!inspect(companion).exists())
        return;
    const QString target = joinPath(parentPath(result), QStringLiteral("._") + fileName(result));
    if (move) {
        rename(companion, target, true, context, copyAcrossVolumes);
    } else {
        QString outPath;
        copy(companion, target, &outPath, hookText, context);
    }
}

}  // namespace Talmero
