// Implements the copy operations of the file handler. Every copy is built under the hidden name
// ".~#~" + its final name and takes the final name only when complete; an existing destination
// is set aside first and removed only once the new item is in place. A folder copy fills a private
// working folder of its own through descriptors, every item taken from its walked folder by its
// name and carried over with everything cp -a keeps, and is named from its parent's descriptor
// only while that name still leads to it.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

#include "AppleFiles.h"
#include "BasicFrameworkSafeInitializer.h"
#include "FileHandler.h"
#include "FileHandlerSupport.h"
#include "MoveSourceJudge.h"
#include "base/messages/GDateTime.h"
#include "base/messages/GException.h"
#include "base/files/GFileSystem.h"
#include "base/files/GPathName.h"
#include "QtConverters.h"
#include "compat/macos/FileMetadataCompat.h"
#include "compat/posix/PosixIO.h"
#include "compat/posix/TreeCopy.h"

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
        if (item.exists() && sameIdentity(item.link, outer.link))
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

// True when the existing folder `folder` holds `item` at any depth: replacing it would remove the
// item being copied.
bool holdsItem(const QString& folder, const QString& item)
{
    QByteArray folderBytes, itemBytes;
    bool holds = false;
    return toDiskPath(folder, folderBytes) && toDiskPath(item, itemBytes) &&
           PosixCopy::HoldsItem(folderBytes.toStdString(), itemBytes.toStdString(), holds) == 0 && holds;
}

// A path's bytes as text for lines and hooks; bytes that are no UTF-8 show as U+FFFD there, and the
// copy itself keeps them as they are.
QString textOf(const std::string& bytes)
{
    return QString::fromUtf8(bytes.data(), int(bytes.size()));
}

QString notKeptText(unsigned what)
{
    struct Part {
        unsigned bit;
        const char* text;
    };
    static const Part parts[] = {{PosixCopy::kOwnerNotKept, "owner"},
                                 {PosixCopy::kGroupNotKept, "group"},
                                 {PosixCopy::kAclNotKept, "access control lists"},
                                 {PosixCopy::kAttributesNotKept, "privileged attributes"},
                                 {PosixCopy::kHardLinkNotKept, "hard link"}};
    QStringList kept;
    for (const Part& part : parts) {
        if (what & part.bit)
            kept << QString::fromLatin1(part.text);
    }
    return QStringLiteral("Copied without its ") + kept.join(QStringLiteral(", ")) + QStringLiteral(": ");
}

// The file handler's part in a folder copy: the keepAlive hook before each item (with plain
// folders), the lines of what could not be kept, and the links copied for the handler to note.
class EntryCopy : public PosixCopy::TreeClient {
public:
    EntryCopy(FileHandler& handler, QString* hookText, void* context, bool eachItem)
        : handler_(handler), hookText_(hookText), context_(context), eachItem_(eachItem)
    {
    }

    PosixCopy::Step BeforeItem(const PosixCopy::Source& source, const std::string& sourcePath,
                               const std::string& target) override
    {
        if (!eachItem_)
            return PosixCopy::Step::Copy;
        // Split here: Qt's own splitting gives up on paths longer than the kernel takes.
        const size_t slash = target.rfind('/');
        const QString folderPath = textOf(target.substr(0, slash));
        const QString copyName = textOf(target.substr(slash + 1));
        QDir folder(folderPath);
        QFileInfo info(folder, copyName);
        QString name = copyName;
        if (!handler_.keepAlive(name, info, folder, hookText_, context_)) {
            failed(sourcePath, QString());
            return PosixCopy::Step::Stop;
        }
        if (name == copyName && folder.path() == folderPath)
            return PosixCopy::Step::Copy;
        // A hook that chose another destination has the open item copied there.
        return copyElsewhere(source, sourcePath, absolutePath(folder.absolutePath()), name) ? PosixCopy::Step::Done
                                                                                            : PosixCopy::Step::Stop;
    }

    void LinkCopied(const std::string& sourcePath, const std::string& text) override
    {
        handler_.linkCopied(textOf(sourcePath), QByteArray(text.data(), int(text.size())));
    }

    void NotKeptOf(const std::string& sourcePath, unsigned what) override
    {
        handler_.logWarning(notKeptText(what) + textOf(sourcePath), kWhere);
    }

private:
    bool copyElsewhere(const PosixCopy::Source& source, const std::string& sourcePath, const QString& folderPath,
                       const QString& name)
    {
        QByteArray folderBytes, nameBytes;
        if (!toDiskPath(folderPath, folderBytes) || !toDiskPath(name, nameBytes) || !isUsableName(name)) {
            failed(sourcePath, errorText(EILSEQ));
            return false;
        }
        PosixIO::Descriptor folder(open(folderBytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        unsigned notKept = 0;
        const int error =
            folder.IsOpen() ? PosixCopy::CopyItemTo(source, folder.Get(), nameBytes.constData(), true, notKept) : errno;
        if (error != 0) {
            failed(sourcePath, copyErrorText(error));
            return false;
        }
        if (notKept != 0)
            NotKeptOf(sourcePath, notKept);
        return true;
    }

    void failed(const std::string& sourcePath, const QString& reason)
    {
        handler_.logError(QStringLiteral("Can't copy file: ") + textOf(sourcePath) +
                              (reason.isEmpty() ? QString() : QStringLiteral(". ") + reason),
                          kWhere);
    }

    const QString kWhere = QStringLiteral("FileHandler::copyFolder");
    FileHandler& handler_;
    QString* hookText_;
    void* context_;
    bool eachItem_;
};

// Holds the whole copy `temporaryPath` before it takes its place as `finalPath` in `folderPath`.
bool preparePlacing(const QString& folderPath, const QString& temporaryPath, const QString& finalPath,
                    PosixIO::Descriptor& folder, QByteArray& name, MovePlacements::Pending& pending)
{
    QByteArray folderBytes, temporary;
    if (!toDiskPath(folderPath, folderBytes) || !toDiskPath(fileName(temporaryPath), temporary) ||
        !toDiskPath(fileName(finalPath), name))
        return false;
    folder.Reset(open(folderBytes.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return folder.IsOpen() && MovePlacements::prepare(folder.Get(), temporary.constData(), pending);
}

}  // namespace

bool FileHandler::copy(const QString& source, const QString& destination, QString* outPath, QString* hookText,
                       void* context)
{
    const QString where = QStringLiteral("FileHandler::copy");
    defaultContext(&context);
    Item item;
    if (!prepareItem(source, false, QStringLiteral("File does not exists: "), QString(), where, item, nullptr))
        return false;
    // Nothing is lent for a copy: the copy lends each item it cannot read for its opening only, and
    // carries the item's own mode. One lent for a move under way has its own mode while it is copied.
    const OwnModeForCopy ownMode(source);
    QString result;
    const bool copied = item.isFolder() ? copyFolder(source, destination, &result, hookText, context)
                                        : copyFile(source, destination, &result, hookText, context);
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
    if (!prepareItem(path, false, QStringLiteral("File or folder does not exists: "), QString(), where, item, nullptr))
        return false;
    QString outPath;
    QString hookText;
    return copy(path, destination, &outPath, &hookText, context);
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
    // A folder that holds the source would take the source with it when the copy replaced it.
    if (holdsItem(finalPath, absolutePath(source))) {
        logError(QStringLiteral("Can't copy file onto a folder that holds it: ") + finalPath, where);
        return false;
    }

    const QString temporaryName = kTemporaryPrefix + name;
    const QString temporaryPath = joinPath(folderPath, temporaryName);
    if (inspect(temporaryPath).exists()) {
        logInfo(QStringLiteral("Temporary 'hidden' file already exists: ") + temporaryPath, where);
        remove(temporaryPath, true);
    }
    QString platformError;
    unsigned notKept = 0;
    if (!AppleFiles::copyFile(absolutePath(source), folderPath, temporaryName, &platformError, &notKept)) {
        logError(QStringLiteral("Error in AppleFiles::copyFile: ") + platformError, where);
        logError(QStringLiteral("Can't copy file: ") + temporaryPath, where);
        return false;
    }
    if (notKept != 0)
        logWarning(notKeptText(notKept) + absolutePath(source), where);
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
    if (holdsItem(finalPath, absolutePath(source))) {
        logError(QStringLiteral("Can't copy a folder onto a folder that holds it: ") + finalPath, where);
        return false;
    }

    if (inspect(workingPath).exists()) {
        logInfo(QStringLiteral("Destination 'hidden' directory already exists: ") + workingPath, where);
        remove(workingPath, true);
    }
    // From here on everything goes through descriptors: the parent's, the source's, and the working
    // folder's, which is made here owner-only and never over anything, so that it is ours alone and
    // nobody else opens what it holds while it fills.
    QByteArray parentBytes, sourceBytes, temporaryBytes, nameBytes;
    toDiskPath(parentFolder, parentBytes);
    toDiskPath(temporaryName, temporaryBytes);
    toDiskPath(name, nameBytes);
    const PosixIO::Descriptor parentFd(open(parentBytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentFd.IsOpen()) {
        logError(QStringLiteral("Can't create 'hidden' directory: ") + temporaryName + QStringLiteral(". ") +
                     errorText(errno),
                 where);
        return false;
    }
    PosixCopy::Source from;
    const int opened =
        toDiskPath(absolutePath(source), sourceBytes) ? from.OpenPath(sourceBytes.toStdString()) : EILSEQ;
    if (opened != 0 || !from.IsFolder()) {
        logError(QStringLiteral("Can't copy dir: ") + source + QStringLiteral(". ") +
                     errorText(opened != 0 ? opened : ENOTDIR),
                 where);
        return false;
    }
    EntryCopy client(*this, hookText, context, createPlainFolders);
    PosixCopy::TreeOptions options;
    options.hardLinks = sharedHardLinks();
    PosixCopy::TreeFailure failure;
    int madeFd = -1;
    const bool filled =
        PosixCopy::CopyFolder(from, sourceBytes.toStdString(), parentFd.Get(), parentBytes.toStdString(),
                              temporaryBytes.toStdString(), client, options, madeFd, failure);
    const PosixIO::Descriptor made(madeFd);
    struct stat working {};
    if (!made.IsOpen() || fstat(made.Get(), &working) != 0) {
        logError(QStringLiteral("Can't create 'hidden' directory: ") + temporaryName + QStringLiteral(". ") +
                     errorText(failure.error),
                 where);
        return false;
    }
    if (!filled) {
        reportFolderCopyFailure(failure, createPlainFolders, temporaryName);
        discardWorkingFolder(parentFd.Get(), temporaryBytes, working, workingPath, where);
        return false;
    }
    const InstallMessages messages = {QStringLiteral("Can't copy file, a file with the same name existed: ") +
                                          finalPath,
                                      QStringLiteral("Can't create destination dir: ") + name};
    if (!installWorkingFolder(parentFd.Get(), temporaryBytes, working, nameBytes, finalPath, where, messages)) {
        discardWorkingFolder(parentFd.Get(), temporaryBytes, working, workingPath, where);
        return false;
    }
    carryCompanion(source, finalPath, hookText, context, false);
    return true;
}

void FileHandler::reportFolderCopyFailure(const PosixCopy::TreeFailure& failure, bool eachItem,
                                          const QString& temporaryName)
{
    const QString where = QStringLiteral("FileHandler::copyFolder");
    const QString reason = copyErrorText(failure.error != 0 ? failure.error : ECANCELED);
    if (!eachItem) {
        logError(QStringLiteral("Error in AppleFiles::copyFile: ") + textOf(failure.path) + QStringLiteral(": ") +
                     reason,
                 where);
        logError(QStringLiteral("Can't copy directory: ") + temporaryName, where);
        return;
    }
    // A stop by the hook was reported where it happened.
    if (failure.error == 0)
        return;
    logError((failure.folder ? QStringLiteral("Can't copy dir: ") : QStringLiteral("Can't copy file: ")) +
                 textOf(failure.path) + QStringLiteral(". ") + reason,
             where);
}

// Names the complete working folder from its parent's descriptor, and only while its name still
// leads to it: a folder swapped in under that name is never named instead, and one swapped in
// between the look and the rename is taken back off the name.
bool FileHandler::installWorkingFolder(int parent, const QByteArray& temporary, const struct stat& working,
                                       const QByteArray& name, const QString& finalPath, const QString& where,
                                       const InstallMessages& messages)
{
    const QString parentFolder = parentPath(finalPath);
    const auto leadsToCopy = [&](const char* entry) {
        struct stat now;
        return fstatat(parent, entry, &now, AT_SYMLINK_NOFOLLOW) == 0 && sameIdentity(now, working);
    };
    if (!leadsToCopy(temporary.constData())) {
        logError(QStringLiteral("The hidden working folder was replaced: ") +
                     joinPath(parentFolder, textOf(temporary.toStdString())),
                 where);
        return false;
    }
    // A move by copy notes what it places, for its take-back.
    MovePlacements::Pending pending;
    const bool placing = placing_ != nullptr && MovePlacements::prepare(parent, temporary.constData(), pending) &&
                         sameIdentity(pending.before, working);
    beforeFolderChange(parentFolder);
    QString hiddenName;
    struct stat there;
    const bool occupied = fstatat(parent, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0;
    if (occupied && !setAsideAt(parent, name.constData(), fileName(finalPath), QByteArray(), hiddenName)) {
        afterFolderChange(parentFolder);
        logError(messages.existing, where);
        return false;
    }
    int error = 0;
    bool installed = renameNoReplaceAt(parent, temporary.constData(), parent, name.constData(), error);
    if (installed && !leadsToCopy(name.constData())) {
        renameNoReplaceAt(parent, name.constData(), parent, temporary.constData(), error);
        logError(QStringLiteral("The hidden working folder was replaced: ") + finalPath, where);
        installed = false;
    }
    if (!installed && occupied &&
        !renameNoReplaceAt(parent, hiddenName.toUtf8().constData(), parent, name.constData(), error))
        logError(QStringLiteral("Can't put the replaced item back: ") + joinPath(parentFolder, hiddenName) +
                     QStringLiteral(" to ") + finalPath + QStringLiteral(". ") + errorText(error),
                 where);
    afterFolderChange(parentFolder);
    if (!installed) {
        logError(messages.failed, where);
        return false;
    }
    if (placing)
        placing_->placed(parent, name, finalPath, std::move(pending));
    if (occupied)
        remove(joinPath(parentFolder, hiddenName), true);
    return true;
}

// The working folder of a failed copy goes again, found by its identity in the parent when
// someone moved it away from its name meanwhile.
void FileHandler::discardWorkingFolder(int parent, const QByteArray& temporary, const struct stat& working,
                                       const QString& workingPath, const QString& where)
{
    struct stat now;
    QString path = workingPath;
    if (fstatat(parent, temporary.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameIdentity(now, working)) {
        path.clear();
        std::vector<Entry> entries;
        int error = 0;
        listFolder(parentPath(workingPath), entries, error);
        for (const Entry& entry : entries) {
            if (entry.usable && entry.item.exists() && sameIdentity(entry.item.link, working))
                path = entry.path;
        }
    }
    if (path.isEmpty()) {
        logError(QStringLiteral("Can't remove 'hidden' directory: ") + workingPath, where);
        return;
    }
    Item made;
    made.error = 0;
    made.link = working;
    discardWorkingFolder(path, made, where);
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
    // A move by copy notes what it places, for its take-back.
    PosixIO::Descriptor folder;
    QByteArray nameBytes;
    MovePlacements::Pending pending;
    const bool placing =
        placing_ != nullptr && preparePlacing(folderPath, temporaryPath, finalPath, folder, nameBytes, pending);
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
    if (placing)
        placing_->placed(folder.Get(), nameBytes, finalPath, std::move(pending));
    if (!asidePath.isEmpty())
        remove(asidePath, true);
    return true;
}

// A working folder that is still the one this copy made goes again, whatever it holds.
void FileHandler::discardWorkingFolder(const QString& workingPath, const Item& made, const QString& where)
{
    const Item now = inspect(workingPath);
    if (!now.exists() || !sameIdentity(now.link, made.link))
        return;
    OwnerAccess access;
    int error = 0;
    access.grant(workingPath, OwnerAccess::ReadWriteSearch, error);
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
