// Implements the removal operations of the file handler. A file is removed with repeated attempts;
// a folder with entries is first renamed to a hidden name beside it and emptied there, so its path
// is free at once and a half-emptied folder never shows under its name.

#include <unistd.h>

#include "AppleFiles.h"
#include "FileHandler.h"
#include "FileHandlerSupport.h"
#include "FolderCompat.h"

namespace Talmero {

using namespace FileSupport;

namespace {

constexpr int kRemoveAttempts = 20;
constexpr int kRemoveWaitMilliseconds = 500;

}  // namespace

bool FileHandler::remove(const QString& path, bool flag)
{
    const QString where = QStringLiteral("FileHandler::remove");
    const Item item = inspect(path);
    if (item.missing()) {
        logWarning(QStringLiteral("File does not exists: ") + path, where);
        return true;
    }
    if (!item.exists()) {
        // Not there is not the same as not reachable: an item we cannot see is not reported gone.
        logError(QStringLiteral("Can't reach the file: ") + path + QStringLiteral(". ") + errorText(item.error), where);
        return false;
    }
    OwnerAccess access;
    int error = 0;
    if (!item.isLink() && !access.grant(path, OwnerAccess::ReadWrite, error))
        logError(QStringLiteral("Failed to set permissions for the file: ") + path + QStringLiteral(". ") +
                     errorText(error),
                 where);
    const bool removed = item.isFolder() ? removeFolder(path) : removeFile(path);
    if (!removed)
        access.restoreOn(path);
    return removed;
}

bool FileHandler::removeFile(const QString& path)
{
    const QString where = QStringLiteral("FileHandler::removeFile");
    bool removed = false;
    for (int attempt = 0; attempt < kRemoveAttempts && !removed; ++attempt) {
        int error = 0;
        // A name that another program removed meanwhile counts as removed; a link is looked at
        // itself, so a dangling link that stays is not taken for gone.
        removed = removeName(path, error) || inspect(path).missing();
        if (removed || error == EILSEQ) {
            if (error == EILSEQ)
                logError(QStringLiteral("Can't reach the file: ") + path + QStringLiteral(". ") + errorText(error),
                         where);
            break;
        }
        timedWait(kRemoveWaitMilliseconds);
        logError(QStringLiteral("Failed to delete file. Will try again after an interval. ( Attempt number ") +
                     QString::number(attempt) + QStringLiteral(") : ") + path + QStringLiteral(". ") +
                     errorText(error),
                 where);
    }
    if (!removed) {
        logError(QStringLiteral("Failed to remove file: ") + path, where);
        return false;
    }
    // The companion goes only with its item, never before it or without it.
    if (hasCompanion(path) && inspect(companionPath(path)).exists())
        remove(companionPath(path), true);
    return true;
}

bool FileHandler::removeFolder(const QString& path)
{
    const QString where = QStringLiteral("FileHandler::removeFolder");
    const Item item = inspect(path);
    if (item.missing())
        return true;
    if (item.isLink() && item.leadsToFolder())
        return removeFile(path);  // the link, never what it leads to
    if (!item.exists()) {
        logError(QStringLiteral("Can't reach the folder: ") + path + QStringLiteral(". ") + errorText(item.error),
                 where);
        return false;
    }
    if (!item.isFolder())
        return true;

    const QString folder = absolutePath(path);
    const QString name = fileName(folder);
    const QString parent = parentPath(folder);
    std::vector<Entry> entries;
    int error = 0;
    if (!listFolder(folder, entries, error)) {
        logError(QStringLiteral("Can't read folder: ") + folder + QStringLiteral(". ") + errorText(error), where);
        return false;
    }
    if (folder == QLatin1String("/")) {
        logError(QStringLiteral("Can't make cdUp: ") + folder, where);
        return false;
    }
    if (entries.empty()) {
        beforeFolderChange(parent);
        const bool removed = removeName(folder, error, true);
        if (!removed)
            logError(QStringLiteral("Can't remove empty subfolder: ") + name, where);
        afterFolderChange(parent);
        return removed;
    }

    QString hiddenPath;
    beforeFolderChange(parent);
    const bool hidden = setAside(folder, hiddenPath);
    afterFolderChange(parent);
    if (!hidden) {
        logError(QStringLiteral("Can't rename dir: ") + folder, where);
        return false;
    }
    removeFolderContents(hiddenPath);
    beforeFolderChange(parent);
    if (!removeName(hiddenPath, error, true))
        logError(QStringLiteral("Can't remove subfolder: ") + fileName(hiddenPath), where);
    afterFolderChange(parent);
    return true;
}

void FileHandler::removeFolderContents(const QString& hiddenPath)
{
    const QString where = QStringLiteral("FileHandler::removeFolder");
    std::vector<Entry> entries;
    int error = 0;
    if (!listFolder(hiddenPath, entries, error)) {
        logError(QStringLiteral("Can't remove subfolder: ") + hiddenPath + QStringLiteral(". ") + errorText(error),
                 where);
        return;
    }
    // Files (and links of every kind) first, then the folders, each through remove() again; a "._"
    // companion last, and only when its item is gone.
    auto isCompanion = [&](const Entry& entry) { return entry.name.startsWith(QLatin1String("._")); };
    for (const Entry& entry : entries) {
        if (!entry.item.isFolder() && !isCompanion(entry) && (!entry.usable || !remove(entry.path, true)))
            logError(QStringLiteral("Can't remove file: ") + entry.name, where);
    }
    for (const Entry& entry : entries) {
        if (entry.item.isFolder() && !isCompanion(entry) && (!entry.usable || !remove(entry.path, true)))
            logError(QStringLiteral("Can't remove subfolder: ") + entry.path, where);
    }
    for (const Entry& entry : entries) {
        if (!isCompanion(entry) || inspect(joinPath(hiddenPath, entry.name.mid(2))).exists())
            continue;
        if (!inspect(entry.path).missing() && (!entry.usable || !remove(entry.path, true)))
            logError(QStringLiteral("Can't remove file: ") + entry.name, where);
    }
}

bool FileHandler::cleanupFolder(const QString& folder)
{
    return cleanupFolder(folder, QRegExp());
}

bool FileHandler::cleanupFolder(const QString& folder, const QRegExp& filter)
{
    const QString where = QStringLiteral("FileHandler::cleanupFolder");
    std::vector<Entry> entries;
    int error = 0;
    if (!inspect(folder).leadsToFolder() || !listFolder(folder, entries, error)) {
        logError(QStringLiteral("Can't find folder: ") + folder, where);
        return false;
    }
    bool all = true;
    for (const Entry& entry : entries) {
        if (!filter.isEmpty() && filter.indexIn(entry.name) < 0)
            continue;
        if (!entry.usable || !remove(entry.path, true)) {
            logError(QStringLiteral("File can not be removed: ") + entry.path, where);
            all = false;
        }
    }
    return all;
}

bool FileHandler::removeAppleDouble(const QString& path)
{
    if (!hasCompanion(path))
        return false;
    const QString companion = companionPath(path);
    return inspect(companion).exists() && remove(companion, true);
}

bool FileHandler::moveToTrash(const QString& path)
{
    FSRef reference;
    if (FSFindFolder(kUserDomain, kTrashFolderType, kDontCreateFolder, &reference) != 0)
        return false;
    const QString trash = AppleFiles::pathFromFileRef(&reference);
    if (trash.isEmpty() || !inspect(trash).leadsToFolder())
        return false;
    const QString name = fileName(path);
    QString target = joinPath(trash, name);
    for (int number = 1; inspect(target).exists(); ++number)
        target = joinPath(trash, name + QLatin1Char('(') + QString::number(number) + QLatin1Char(')'));
    return rename(path, target, true, nullptr, true);
}

}  // namespace Talmero
