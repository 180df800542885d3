// Implements the removal operations of the file handler. A file is removed with repeated attempts;
// a folder with entries is first renamed to a hidden name beside it and emptied there, so its path
// is free at once and a half-emptied folder never shows under its name.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "AppleFiles.h"
#include "FileHandler.h"
#include "FileHandlerSupport.h"
#include "compat/macos/FolderCompat.h"
#include "compat/posix/PosixIO.h"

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
                     QString::number(attempt) + QStringLiteral(") : ") + path + QStringLiteral(". ") + errorText(error),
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

namespace {

// One entry of a folder being emptied, named by its bytes on disk.
struct Listed {
    std::string name;
    unsigned char type = DT_UNKNOWN;
    bool isFolder() const { return type == DT_DIR; }
};

// A "._" name is a companion when what follows names an item that may have one.
std::string_view companionItem(std::string_view name)
{
    if (name.size() <= 2 || name.compare(0, 2, "._") != 0 || name.compare(2, 2, "._") == 0)
        return {};
    return name.substr(2);
}

QString nameText(const std::string& name)
{
    return QString::fromUtf8(name.data(), int(name.size()));
}

// Every name of an open folder but "." and "..", with its kind; the kind is looked up where the
// file system leaves it out. False with the errno when the folder cannot be read. The buffer is
// the caller's, so that a deep tree does not hold one on the stack for each level.
bool readNames(int folder, std::vector<char>& buffer, std::vector<Listed>& names, int& error)
{
    for (;;) {
        const ssize_t length =
            PosixIO::RetryInterrupted([&] { return getdents64(folder, buffer.data(), buffer.size()); });
        if (length < 0) {
            error = errno;
            return false;
        }
        if (length == 0)
            return true;
        for (ssize_t offset = 0; offset < length;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + offset);
            if (entry->d_reclen == 0 || offset + entry->d_reclen > length) {
                error = EIO;
                return false;
            }
            offset += entry->d_reclen;
            const char* name = entry->d_name;
            if (!strcmp(name, ".") || !strcmp(name, ".."))
                continue;
            Listed listed{name, entry->d_type};
            struct stat st;
            if (listed.type == DT_UNKNOWN && fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                listed.type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
            names.push_back(std::move(listed));
        }
    }
}

}  // namespace

// Empties a folder set aside under its hidden name through its open descriptor: each entry is
// removed relative to its folder, by its bytes, and never through a link. Only an entry whose
// first removal fails goes through the handler's own operations, with their retries and lines.
class FolderEmptier {
public:
    explicit FolderEmptier(FileHandler& handler) : handler_(handler), buffer_(32768) {}

    void empty(int folder, const QString& path)
    {
        std::vector<Listed> names;
        int error = 0;
        if (!readNames(folder, buffer_, names, error)) {
            handler_.logError(
                QStringLiteral("Can't remove subfolder: ") + path + QStringLiteral(". ") + errorText(error), kWhere);
            return;
        }
        // Files (and links of every kind) first, then the folders; a "._" companion last, and
        // only when its item is gone.
        std::vector<const Listed*> companions;
        std::unordered_set<std::string_view> stayed;
        for (int round = 0; round < 2; ++round) {
            for (const Listed& entry : names) {
                if (entry.isFolder() != (round == 1))
                    continue;
                if (!companionItem(entry.name).empty())
                    companions.push_back(&entry);
                else if (!removeEntry(folder, path, entry))
                    stayed.insert(entry.name);
            }
        }
        if (companions.empty())
            return;
        std::unordered_set<std::string_view> listed;
        for (const Listed& entry : names)
            listed.insert(entry.name);
        for (const Listed* companion : companions) {
            const std::string item(companionItem(companion->name));
            // An item not in the listing may have come meanwhile: that one is looked at.
            struct stat st;
            if (stayed.count(item) ||
                (!listed.count(item) && fstatat(folder, item.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0))
                continue;
            removeEntry(folder, path, *companion);
        }
    }

private:
    static constexpr const char* kWhere = "FileHandler::removeFolder";

    // Whether the entry is gone; a failure is logged.
    bool removeEntry(int folder, const QString& path, const Listed& entry)
    {
        if (!entry.isFolder()) {
            // A name that another program removed meanwhile counts as removed.
            if (unlinkat(folder, entry.name.c_str(), 0) == 0 || errno == ENOENT)
                return true;
            if (errno != EISDIR)
                return removeSlowly(path, entry, false);
        }
        return removeFolder(folder, path, entry);
    }

    // A folder that has entries is renamed to a hidden name beside it before it is emptied.
    bool removeFolder(int folder, const QString& path, const Listed& entry)
    {
        const char* name = entry.name.c_str();
        const QString text = nameText(entry.name);
        QString hiddenName;
        handler_.beforeFolderChange(path);
        bool removed = unlinkat(folder, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
        const bool full = !removed && (errno == ENOTEMPTY || errno == EEXIST);
        const bool hidden = full && handler_.setAsideAt(folder, name, text, QByteArray(), hiddenName);
        handler_.afterFolderChange(path);
        if (removed)
            return true;
        if (!hidden)
            return removeSlowly(path, entry, true);

        const QString entryPath = joinPath(path, text);
        const QString hiddenPath = joinPath(path, hiddenName);
        const QByteArray hiddenBytes = hiddenName.toUtf8();
        OwnerAccess access;
        int error = 0;
        if (!access.grantAt(folder, hiddenBytes.constData(), OwnerAccess::ReadWrite, error))
            handler_.logError(QStringLiteral("Failed to set permissions for the file: ") + entryPath +
                                  QStringLiteral(". ") + errorText(error),
                              QStringLiteral("FileHandler::remove"));
        const int inside = openat(folder, hiddenBytes.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inside < 0) {
            handler_.logError(QStringLiteral("Can't remove subfolder: ") + hiddenPath + QStringLiteral(". ") +
                                  errorText(errno),
                              kWhere);
        } else {
            empty(inside, hiddenPath);
            PosixIO::CloseDescriptor(inside);
        }
        handler_.beforeFolderChange(path);
        if (unlinkat(folder, hiddenBytes.constData(), AT_REMOVEDIR) != 0)
            handler_.logError(QStringLiteral("Can't remove subfolder: ") + hiddenName, kWhere);
        handler_.afterFolderChange(path);
        return true;
    }

    // The handler's own removal, with its retries and lines, for an entry the fast way left.
    bool removeSlowly(const QString& path, const Listed& entry, bool folder)
    {
        const QString text = nameText(entry.name);
        const bool usable = text.toUtf8() == QByteArray::fromRawData(entry.name.data(), int(entry.name.size()));
        const QString entryPath = joinPath(path, text);
        if (usable && handler_.remove(entryPath, true))
            return true;
        if (folder)
            handler_.logError(QStringLiteral("Can't remove subfolder: ") + entryPath, kWhere);
        else
            handler_.logError(QStringLiteral("Can't remove file: ") + text, kWhere);
        return false;
    }

    FileHandler& handler_;
    std::vector<char> buffer_;  // the listing buffer, reused level after level
};

void FileHandler::removeFolderContents(const QString& hiddenPath)
{
    QByteArray bytes;
    const int folder = toDiskPath(hiddenPath, bytes)
                           ? open(bytes.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                           : (errno = EILSEQ, -1);
    if (folder < 0) {
        logError(QStringLiteral("Can't remove subfolder: ") + hiddenPath + QStringLiteral(". ") + errorText(errno),
                 QStringLiteral("FileHandler::removeFolder"));
        return;
    }
    FolderEmptier(*this).empty(folder, hiddenPath);
    PosixIO::CloseDescriptor(folder);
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
