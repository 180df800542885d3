// Implements the copy operations of the file handler. Every copy is built under the hidden name
// ".~#~" + its final name and takes the final name only when complete; an existing destination
// is set aside first and removed only once the new item is in place. Inside a folder copy's
// owner-only working folder, which nobody else can enter, items are made under their own names.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

#include "AppleFiles.h"
#include "BasicFrameworkSafeInitializer.h"
#include "FileHandler.h"
#include "FileHandlerSupport.h"
#include "base/messages/GDateTime.h"
#include "base/messages/GException.h"
#include "base/files/GFileSystem.h"
#include "base/files/GPathName.h"
#include "base/files/PMacFolderTree.h"
#include "QtConverters.h"
#include "compat/macos/FileMetadataCompat.h"

namespace Talmero {

using namespace FileSupport;

namespace {

const QString kTemporaryPrefix = QStringLiteral(".~#~");

bool isUsableName(const QString& name)
{
    QByteArray bytes;
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && toDiskPath(name, bytes);
}

// True when the folder `inner` is `outer` itself or lies anywhere below it, judged by device and
// inode of every folder on the canonical way up from `inner`.
bool isInsideFolder(const QString& inner, const Item& outer)
{
    QByteArray bytes;
    if (!toDiskPath(inner, bytes))
        return false;
    char* resolved = realpath(bytes.constData(), nullptr);
    if (!resolved)
        return false;
    QString path = QString::fromUtf8(resolved);
    free(resolved);
    for (;;) {
        const Item item = inspect(path);
        if (item.exists() && item.link.st_dev == outer.link.st_dev && item.link.st_ino == outer.link.st_ino)
            return true;
        if (path == QLatin1String("/"))
            return false;
        path = parentPath(path);
    }
}

QString exceptionText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const GException& exception) {
        return toQString(exception.GetFullText());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// The file handler's part in a copy into its private working folder: the keepAlive hook before
// each file, and copy() for every item the walk leaves to it, with the messages of an entry copy.
class EntryCopy : public PMacFolderTree::PrivateCopyClient {
public:
    EntryCopy(FileHandler& handler, QString* hookText, void* context)
        : handler_(handler), hookText_(hookText), context_(context)
    {
    }

    PMacFolderTree::FileStep BeforeFile(const std::string& source, const std::string& target) override
    {
        QString sourcePath;
        QString targetPath;
        if (!named(source, sourcePath) || !named(target, targetPath)) {
            failed(QString::fromUtf8(source.data(), int(source.size())), false);
            return PMacFolderTree::FileStep::Stop;
        }
        QFileInfo info(targetPath);
        QDir folder = info.absoluteDir();
        QString name = info.fileName();
        if (!handler_.keepAlive(name, info, folder, hookText_, context_)) {
            failed(sourcePath, false);
            return PMacFolderTree::FileStep::Stop;
        }
        // A hook that chose another destination has it copied the file handler's way.
        if (name != info.fileName() || absolutePath(folder.absolutePath()) != parentPath(targetPath))
            return copyOther(sourcePath, targetPath, false) ? PMacFolderTree::FileStep::Done
                                                            : PMacFolderTree::FileStep::Stop;
        return PMacFolderTree::FileStep::Copy;
    }

    bool CopyOther(const std::string& source, const std::string& target, bool isFolder) override
    {
        QString sourcePath;
        QString targetPath;
        if (!named(source, sourcePath) || !named(target, targetPath)) {
            failed(QString::fromUtf8(source.data(), int(source.size())), isFolder);
            return false;
        }
        return copyOther(sourcePath, targetPath, isFolder);
    }

private:
    // The path as text, when the text names exactly these bytes.
    static bool named(const std::string& bytes, QString& path)
    {
        path = QString::fromUtf8(bytes.data(), int(bytes.size()));
        QByteArray back;
        return toDiskPath(path, back) && back.size() == int(bytes.size()) &&
               std::memcmp(back.constData(), bytes.data(), bytes.size()) == 0;
    }

    bool copyOther(const QString& source, const QString& target, bool isFolder)
    {
        // A FIFO, socket or device is passed over: a read of it could block or never end.
        if (inspect(source).isSpecial()) {
            handler_.logWarning(QStringLiteral("Skipped a FIFO, socket or device: ") + source, kWhere);
            return true;
        }
        QString outPath;
        if (handler_.copy(source, target, &outPath, hookText_, context_))
            return true;
        failed(source, isFolder);
        return false;
    }

    void failed(const QString& source, bool isFolder)
    {
        handler_.logError(
            (isFolder ? QStringLiteral("Can't copy dir: ") : QStringLiteral("Can't copy file: ")) + source, kWhere);
    }

    const QString kWhere = QStringLiteral("FileHandler::copyFolder");
    FileHandler& handler_;
    QString* hookText_;
    void* context_;
};

}  // namespace

bool FileHandler::copy(const QString& source, const QString& destination, QString* outPath, QString* hookText,
                       void* context)
{
    const QString where = QStringLiteral("FileHandler::copy");
    defaultContext(&context);
    // A FIFO, socket or device is never opened as a file: a read of it could block or never end.
    if (inspect(source).isSpecial()) {
        logWarning(QStringLiteral("Skipped a FIFO, socket or device: ") + source, where);
        return false;
    }
    Item item;
    OwnerAccess access;
    if (!prepareItem(source, false, QStringLiteral("File does not exists: "),
                     QStringLiteral("Failed to set permissions for the file: "), where, item, access))
        return false;
    QString result;
    const bool copied = item.isFolder() ? copyFolder(source, destination, &result, hookText, context)
                                        : copyFile(source, destination, &result, hookText, context);
    // The read bit was ours to add for the copy only: neither the source nor the copy keeps it.
    access.restoreOn(source);
    if (copied)
        access.restoreOn(result);
    if (outPath && !result.isEmpty())
        *outPath = result;
    return copied;
}

bool FileHandler::copy(const QString& source, const QString& destination, void* context)
{
    QString outPath;
    QString hookText;
    return copy(source, destination, &outPath, &hookText, context);
}

bool FileHandler::copyAddPrefix(const QString& path, const QString& destination, void* context)
{
    const QString where = QStringLiteral("FileHandler::renameAddPrefix");
    defaultContext(&context);
    Item item;
    OwnerAccess access;
    if (!prepareItem(path, true, QStringLiteral("File or folder does not exists: "),
                     QStringLiteral("Failed to set permissions for the file or folder: "), where, item, access))
        return false;
    QString outPath;
    QString hookText;
    const bool copied = copy(path, destination, &outPath, &hookText, context);
    access.restoreOn(path);
    if (copied)
        access.restoreOn(outPath);
    return copied;
}

bool FileHandler::copyFile(const QString& source, const QString& destination, QString* outPath, QString* hookText,
                           void* context)
{
    const QString where = QStringLiteral("FileHandler::copyFile");
    defaultContext(&context);
    QFileInfo destinationInfo(destination);
    QDir folder = destinationInfo.absoluteDir();
    QString name = destinationInfo.fileName();
    if (!keepAlive(name, destinationInfo, folder, hookText, context))
        return false;

    const QString folderPath = absolutePath(folder.absolutePath());
    const QString finalPath = joinPath(folderPath, name);
    if (outPath)
        *outPath = finalPath;
    const Item sourceItem = inspect(source);
    if (!sourceItem.exists()) {
        logError(QStringLiteral("File does not exists: ") + source, where);
        return false;
    }
    if (sourceItem.isSpecial()) {
        logWarning(QStringLiteral("Skipped a FIFO, socket or device: ") + source, where);
        return false;
    }
    if (!isUsableName(name) || !isUsableName(kTemporaryPrefix + name)) {
        logError(QStringLiteral("Can't create destination file: ") + finalPath, where);
        return false;
    }
    const Item finalItem = inspect(finalPath);
    if (sameItem(sourceItem, finalItem)) {
        // A file copied onto itself, or onto a link or second name of itself: replacing the
        // destination would remove the very data being copied.
        if (absolutePath(source) == finalPath)
            return true;
        logError(QStringLiteral("Can't copy file onto itself: ") + finalPath, where);
        return false;
    }

    const QString temporaryName = kTemporaryPrefix + name;
    const QString temporaryPath = joinPath(folderPath, temporaryName);
    if (inspect(temporaryPath).exists()) {
        logInfo(QStringLiteral("Temporary 'hidden' file already exists: ") + temporaryPath, where);
        remove(temporaryPath, true);
    }
    QString platformError;
    if (!AppleFiles::copyFile(absolutePath(source), folderPath, temporaryName, &platformError)) {
        logError(QStringLiteral("Error in AppleFiles::copyFile: ") + platformError, where);
        logError(QStringLiteral("Can't copy file: ") + temporaryPath, where);
        return false;
    }
    const InstallMessages messages = {QStringLiteral("Can't copy file, a file with the same name existed: ") +
                                          finalPath,
                                      QStringLiteral("Can't create destination file: ") + finalPath};
    if (!installCopy(temporaryPath, finalPath, folderPath, where, messages))
        return false;
    carryCompanion(source, finalPath, hookText, context, false);
    return true;
}

bool FileHandler::copyFolder(const QString& source, const QString& destination, QString* outPath, QString* hookText,
                             void* context)
{
    return copyFolder(source, destination, outPath, hookText, context, false);
}

bool FileHandler::copyFolder(const QString& source, const QString& destination, QString* outPath, QString* hookText,
                             void* context, bool createPlainFolders)
{
    const QString where = QStringLiteral("FileHandler::copyFolder");
    defaultContext(&context);
    const Item sourceItem = inspect(source);
    // A link is copied as the link: a folder walk never leaves the tree it was given.
    if (sourceItem.isLink())
        return copyFile(source, destination, outPath, hookText, context);
    if (!sourceItem.isFolder())
        return false;

    const QString destinationPath = absolutePath(destination);
    QString name = fileName(destinationPath);
    QDir parent(parentPath(destinationPath));
    if (destinationPath == QLatin1String("/") || !inspect(parent.absolutePath()).leadsToFolder()) {
        logError(QStringLiteral("Can't make cdUp: ") + destinationPath, where);
        return false;
    }
    if (!beforeFolderCopy(name, parent, destination, hookText, context))
        return false;

    const QString parentFolder = absolutePath(parent.absolutePath());
    const QString finalPath = joinPath(parentFolder, name);
    if (outPath)
        *outPath = finalPath;
    const QString temporaryName = kTemporaryPrefix + name;
    const QString workingPath = joinPath(parentFolder, temporaryName);
    if (!isUsableName(name) || !isUsableName(temporaryName)) {
        logError(QStringLiteral("Can't create destination dir: ") + name, where);
        return false;
    }
    if (sameItem(sourceItem, inspect(finalPath))) {
        if (absolutePath(source) == finalPath)
            return true;
        logError(QStringLiteral("Can't copy a folder onto itself: ") + finalPath, where);
        return false;
    }
    if (isInsideFolder(parentFolder, sourceItem)) {
        logError(QStringLiteral("Can't copy a folder into itself: ") + finalPath, where);
        return false;
    }

    if (inspect(workingPath).exists()) {
        logInfo(QStringLiteral("Destination 'hidden' directory already exists: ") + workingPath, where);
        remove(workingPath, true);
    }
    // The working folder is made here, owner-only and never over anything: so it is ours alone,
    // nobody else opens what it holds while it fills, and it goes again on every failure.
    QByteArray bytes;
    if (!toDiskPath(workingPath, bytes) || mkdir(bytes.constData(), 0700) != 0) {
        logError(QStringLiteral("Can't create 'hidden' directory: ") + temporaryName, where);
        return false;
    }
    const Item working = inspect(workingPath);
    if (!createPlainFolders) {
        QString platformError;
        if (!AppleFiles::copyFile(absolutePath(source), parentFolder, temporaryName, &platformError)) {
            logError(QStringLiteral("Error in AppleFiles::copyFile: ") + platformError, where);
            logError(QStringLiteral("Can't copy directory: ") + temporaryName, where);
            discardWorkingFolder(workingPath, working, where);
            return false;
        }
    } else if (!copyEntries(absolutePath(source), workingPath, working, hookText, context)) {
        discardWorkingFolder(workingPath, working, where);
        return false;
    }
    // The copy takes the source folder's mode only now that it is complete.
    int error = 0;
    changeMode(workingPath, sourceItem.link.st_mode, error);

    const InstallMessages messages = {QStringLiteral("Can't copy file, a file with the same name existed: ") +
                                          finalPath,
                                      QStringLiteral("Can't create destination dir: ") + name};
    if (!installCopy(workingPath, finalPath, parentFolder, where, messages)) {
        discardWorkingFolder(workingPath, working, where);
        return false;
    }
    carryCompanion(source, finalPath, hookText, context, false);
    copyDateTimeInfo(absolutePath(source), finalPath);
    return true;
}

bool FileHandler::copyEntries(const QString& source, const QString& workingPath, const Item& working, QString* hookText,
                              void* context)
{
    const QString where = QStringLiteral("FileHandler::copyFolder");
    QByteArray sourceBytes;
    QByteArray workingBytes;
    if (!toDiskPath(source, sourceBytes) || !toDiskPath(workingPath, workingBytes)) {
        logError(QStringLiteral("Can't copy dir: ") + source, where);
        return false;
    }
    EntryCopy client(*this, hookText, context);
    const BasicFrameworkSafeInitializer framework;  // for the texts of its failures
    try {
        return PMacFolderTree::CopyIntoPrivateFolder(sourceBytes.toStdString(), workingBytes.toStdString(),
                                                     working.link.st_dev, working.link.st_ino, client);
    } catch (...) {
        logError(QStringLiteral("Can't copy dir: ") + source + QStringLiteral(". ") +
                     exceptionText(std::current_exception()),
                 where);
        return false;
    }
}

// Gives a complete copy its final name. An item already there is set aside under a hidden name and
// removed only after the copy took its place; it comes back when the copy cannot.
bool FileHandler::installCopy(const QString& temporaryPath, const QString& finalPath, const QString& folderPath,
                              const QString& where, const InstallMessages& messages)
{
    const Item existing = inspect(finalPath);
    QString asidePath;
    int error = 0;
    bool installed = false;
    beforeFolderChange(folderPath);
    if (existing.exists() && !existing.isFolder() && !inspect(temporaryPath).isFolder()) {
        // One file over another: the kernel swaps them in one step.
        installed = renameReplacing(temporaryPath, finalPath, error);
    } else {
        if (existing.exists() && !setAside(finalPath, asidePath)) {
            afterFolderChange(folderPath);
            logError(messages.existing, where);
            return false;
        }
        installed = renameNoReplace(temporaryPath, finalPath, error);
        if (!installed)
            restoreAside(asidePath, finalPath, where);
    }
    afterFolderChange(folderPath);
    if (!installed) {
        logError(messages.failed, where);
        return false;
    }
    if (!asidePath.isEmpty())
        remove(asidePath, true);
    return true;
}

// A working folder that is still the one this copy made goes again, whatever it holds.
void FileHandler::discardWorkingFolder(const QString& workingPath, const Item& made, const QString& where)
{
    const Item now = inspect(workingPath);
    if (!now.exists() || now.link.st_dev != made.link.st_dev || now.link.st_ino != made.link.st_ino)
        return;
    OwnerAccess access;
    int error = 0;
    access.grant(workingPath, OwnerAccess::ReadWrite, error);
    bool whole = false;
    if (!removeFolderTree(workingPath, whole) || !whole)
        logError(QStringLiteral("Can't remove 'hidden' directory: ") + workingPath, where);
}

void FileHandler::copyDateTimeInfo(const QString& source, const QString& destination)
{
    // The access and modification times to the nanosecond, in one call that follows no link.
    QByteArray from;
    QByteArray to;
    struct stat status;
    if (toDiskPath(source, from) && toDiskPath(destination, to) && lstat(from.constData(), &status) == 0) {
        const struct timespec times[2] = {status.st_atim, status.st_mtim};
        if (utimensat(AT_FDCWD, to.constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
            logError(QStringLiteral("Cannot set datetime info for %1: %2").arg(destination, errorText(errno)),
                     QStringLiteral("SetDateTimeInfo"));
    }
    // The creation date the kernel cannot set lives in the metadata record: a copy carries one only
    // when its source has one.
    if (from.isEmpty() || lgetxattr(from.constData(), kFSCompatMetadataAttribute, nullptr, 0) <= 0)
        return;
    BasicFrameworkSafeInitializer framework;
    if (!framework.started())
        return;
    GDateTime value(true);
    if (GetDateTimeInfo(source, true, value))
        SetDateTimeInfo(destination, true, value);
}

namespace {

void readDate(const QString& path, bool creation, GDateTime& value)
{
    const GPathName item = toGPathName(path, false);
    if (creation)
        GFileSystem::GetCreationDate(item, value);
    else
        GFileSystem::GetModificationDate(item, value);
}

}  // namespace

bool FileHandler::GetDateTimeInfo(const QString& path, bool creation, GDateTime& value)
{
    if (path.isEmpty() || !inspect(path).exists() || !convertsWhole(path))
        return false;
    try {
        readDate(path, creation, value);
        return true;
    } catch (...) {
        logError(
            QStringLiteral("Cannot get datetime info for %1: %2").arg(path, exceptionText(std::current_exception())),
            QStringLiteral("GetDateTimeInfo"));
        return false;
    }
}

void FileHandler::SetDateTimeInfo(const QString& path, bool creation, const GDateTime& value)
{
    if (path.isEmpty() || !inspect(path).exists() || !convertsWhole(path))
        return;
    try {
        GDateTime current(true);
        readDate(path, creation, current);
        if (current == value)
            return;
        const GPathName item = toGPathName(path, false);
        if (creation)
            GFileSystem::SetCreationDate(item, value);
        else
            GFileSystem::SetModificationDate(item, value);
    } catch (...) {
        logError(
            QStringLiteral("Cannot set datetime info for %1: %2").arg(path, exceptionText(std::current_exception())),
            QStringLiteral("SetDateTimeInfo"));
    }
}

}  // namespace Talmero
