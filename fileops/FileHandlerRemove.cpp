// Implements the removal operations of the file handler. A file is removed with repeated attempts;
// a folder with entries is first renamed to a hidden name beside it and emptied there, so its path
// is free at once and a half-emptied folder never shows under its name.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "AppleFiles.h"
#include "FileHandler.h"
#include "FileHandlerSupport.h"
#include "compat/macos/FolderCompat.h"
#include "compat/posix/OwnDatings.h"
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
    if (!item.isFolder()) {
        struct stat judged;
        const RemovalJudge::Verdict verdict = judgeItem(path, judged);
        if (verdict == RemovalJudge::Verdict::Gone)
            return true;
        if (verdict == RemovalJudge::Verdict::Keep) {
            logWarning(QStringLiteral("The item stays, as its removal was judged: ") + path, where);
            return false;
        }
    }
    OwnerAccess access;
    int error = 0;
    // A folder is lent its access by the removal itself, once under its hidden name, so that one
    // that stays gets its own mode back.
    if (!item.isLink() && !item.isFolder() && !access.grant(path, OwnerAccess::ReadWrite, error))
        logError(QStringLiteral("Failed to set permissions for the file: ") + path + QStringLiteral(". ") +
                     errorText(error),
                 where);
    const bool removed = item.isFolder() ? removeFolder(path) : removeFile(path);
    if (!removed && !access.restore())
        logError(notGivenBackText(path), where);
    return removed;
}

RemovalJudge::Verdict FileHandler::judgeItem(const QString& path, struct stat& status)
{
    if (judge_ == nullptr)
        return RemovalJudge::Verdict::Unjudged;
    QByteArray bytes;
    // A path the removal cannot name exactly cannot be judged either.
    if (!toDiskPath(absolutePath(path), bytes))
        return RemovalJudge::Verdict::Keep;
    return judge_->judgeItem(AT_FDCWD, bytes.constData(), path, status);
}

bool FileHandler::removeFile(const QString& path)
{
    QByteArray bytes;
    if (!toDiskPath(path, bytes)) {
        const QString where = QStringLiteral("FileHandler::removeFile");
        logError(QStringLiteral("Can't reach the file: ") + path + QStringLiteral(". ") + errorText(EILSEQ), where);
        logError(QStringLiteral("Failed to remove file: ") + path, where);
        return false;
    }
    if (!removeWithRetries(AT_FDCWD, bytes.constData(), path))
        return false;
    // The companion goes only with its item, never before it or without it.
    if (hasCompanion(path) && inspect(companionPath(path)).exists())
        remove(companionPath(path), true);
    return true;
}

bool FileHandler::removeWithRetries(int folder, const char* name, const QString& shown)
{
    const QString where = QStringLiteral("FileHandler::removeFile");
    for (int attempt = 0; attempt < kRemoveAttempts; ++attempt) {
        // A name that another program removed meanwhile counts as removed; a link is looked at
        // itself, so a dangling link that stays is not taken for gone.
        if (unlinkat(folder, name, 0) == 0 || errno == ENOENT || errno == ENOTDIR)
            return true;
        const int error = errno;
        struct stat st;
        if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 && (errno == ENOENT || errno == ENOTDIR))
            return true;
        // A judged removal unlinks only right after the judgement: a name that waited for another
        // try could have changed meanwhile. It stays, and the next removal judges it again.
        if (judge_ != nullptr) {
            logError(QStringLiteral("Failed to delete file: ") + shown + QStringLiteral(". ") + errorText(error),
                     where);
            break;
        }
        timedWait(kRemoveWaitMilliseconds);
        logError(QStringLiteral("Failed to delete file. Will try again after an interval. ( Attempt number ") +
                     QString::number(attempt) + QStringLiteral(") : ") + shown + QStringLiteral(". ") +
                     errorText(error),
                 where);
    }
    logError(QStringLiteral("Failed to remove file: ") + shown, where);
    return false;
}

bool FileHandler::removeFolder(const QString& path)
{
    bool whole = true;
    return removeFolderTree(path, whole);
}

bool FileHandler::removeFolderTree(const QString& path, bool& whole)
{
    const QString where = QStringLiteral("FileHandler::removeFolder");
    whole = false;
    const Item item = inspect(path);
    if (item.missing()) {
        whole = true;
        return true;
    }
    if (item.isLink() && item.leadsToFolder())
        return whole = removeFile(path);  // the link, never what it leads to
    if (!item.exists()) {
        logError(QStringLiteral("Can't reach the folder: ") + path + QStringLiteral(". ") + errorText(item.error),
                 where);
        return false;
    }
    if (!item.isFolder())
        return true;
    struct stat judged {};
    const RemovalJudge::Verdict verdict = judgeItem(path, judged);
    if (verdict == RemovalJudge::Verdict::Gone)
        return whole = true;
    if (verdict == RemovalJudge::Verdict::Keep) {
        logWarning(QStringLiteral("The folder stays, as its removal was judged: ") + path, where);
        return false;
    }

    const QString folder = absolutePath(path);
    const QString name = fileName(folder);
    const QString parent = parentPath(folder);
    std::vector<Entry> entries;
    int error = 0;
    // One of the user's own that it may not read is emptied like any other, with the access lent
    // under its hidden name.
    const bool listed = listFolder(folder, entries, error);
    if (!listed && (error != EACCES || item.link.st_uid != geteuid())) {
        logError(QStringLiteral("Can't read folder: ") + folder + QStringLiteral(". ") + errorText(error), where);
        return false;
    }
    if (folder == QLatin1String("/")) {
        logError(QStringLiteral("Can't make cdUp: ") + folder, where);
        return false;
    }
    if (listed && entries.empty()) {
        beforeFolderChange(parent);
        const bool removed = removeName(folder, error, true);
        if (!removed)
            logError(QStringLiteral("Can't remove empty subfolder: ") + name, where);
        afterFolderChange(parent);
        return whole = removed;
    }

    // The parent is opened once: the rename aside, the emptying and the removal of the hidden
    // folder all happen in it, whatever its path leads to meanwhile.
    QByteArray parentBytes, nameBytes;
    const int above = toDiskPath(parent, parentBytes) && toDiskPath(name, nameBytes)
                          ? open(parentBytes.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC)
                          : -1;
    QString hiddenName;
    beforeFolderChange(parent);
    const bool hidden = above >= 0 && setAsideAt(above, nameBytes.constData(), name, QByteArray(), hiddenName);
    afterFolderChange(parent);
    if (!hidden) {
        logError(QStringLiteral("Can't rename dir: ") + folder, where);
        if (above >= 0)
            PosixIO::CloseDescriptor(above);
        return false;
    }
    const QByteArray hiddenBytes = hiddenName.toUtf8();
    const QString hiddenPath = joinPath(parent, hiddenName);
    // The owner's access is lent to the folder under its hidden name, never through a link.
    OwnerAccess access;
    if (!access.grantAt(above, hiddenBytes.constData(), OwnerAccess::ReadWriteSearch, error))
        logError(QStringLiteral("Failed to set permissions for the file: ") + folder + QStringLiteral(". ") +
                     errorText(error),
                 QStringLiteral("FileHandler::remove"));
    whole = removeFolderContents(above, hiddenBytes.constData(), hiddenPath, verdict, &judged);
    beforeFolderChange(parent);
    if (unlinkat(above, hiddenBytes.constData(), AT_REMOVEDIR) != 0) {
        logError(QStringLiteral("Can't remove subfolder: ") + hiddenName, where);
        // What stays keeps the mode it had, and the log says where it is.
        access.restoreAt(above, hiddenBytes.constData());
        logError(QStringLiteral("The folder stays under its hidden name: ") + hiddenPath, where);
        whole = false;
    }
    afterFolderChange(parent);
    PosixIO::CloseDescriptor(above);
    return true;
}

namespace {

// Descriptors the emptier keeps open at most: a deeper folder's ancestors are opened again
// through "..", checked to be the same folder, on the way back up.
constexpr size_t kOpenLevels = 32;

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
// the caller's, so that a deep tree does not hold one for each level.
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

// One folder on the way down, and how far its emptying has come: files (and links of every kind)
// first, then folders, then the "._" companions whose items are gone.
struct Level {
    enum Round { Files, Folders, Companions, Done };
    int fd = -1;        // -1 while closed to stay within kOpenLevels
    bool owned = true;  // false for the top folder, whose descriptor is the caller's
    bool lost = false;  // its folder could not be reached again: what is left in it stays
    dev_t device = 0;   // what "..", opened from below, must be
    ino_t inode = 0;
    std::string name;      // its hidden name in the folder above (its own name where judged)
    OwnerAccess access;    // the owner's access lent to it, taken back when it has to stay
    int parentLength = 0;  // the length of the path of the folder above
    size_t parentRelativeLength = 0;
    RemovalJudge::Verdict verdict = RemovalJudge::Verdict::Unjudged;  // the judge's, on the folder
    std::vector<Listed> names;
    size_t next = 0;
    Round round = Files;
    std::vector<size_t> companions;
    std::unordered_set<std::string_view> listed;  // the names, once there are companions to judge
    std::unordered_set<std::string> stayed;
};

}  // namespace

// Empties a folder set aside under its hidden name through its open descriptor: each entry is
// removed relative to its folder, by its bytes, and never through a link. A folder with entries is
// renamed to a hidden name beside it and entered; the walk keeps its own stack of folders, so that
// depth costs memory in proportion and never the thread's stack. An entry whose first removal fails
// gets the handler's grant, retries and lines, still relative to its open folder: no path is looked
// up again while the retries wait, so nobody can turn one elsewhere in between.
class FolderEmptier {
public:
    // With a judge, each entry is judged just before it goes, and a folder is emptied under its own
    // name: the item above it is set aside already, and its copy is found by the same path.
    FolderEmptier(FileHandler& handler, const QString& path, RemovalJudge* judge = nullptr,
                  RemovalJudge::Verdict verdict = RemovalJudge::Verdict::Unjudged)
        : handler_(handler), path_(path), buffer_(32768), judge_(judge), verdict_(verdict)
    {
    }

    // Whether everything in the folder went.
    bool empty(int folder)
    {
        Level top;
        top.fd = folder;
        top.owned = false;
        top.verdict = verdict_;
        levels_.push_back(std::move(top));
        list(levels_.back());
        while (!levels_.empty())
            step();
        return whole_;
    }

private:
    static constexpr const char* kWhere = "FileHandler::removeFolder";

    void step()
    {
        Level& level = levels_.back();
        switch (level.round) {
        case Level::Files:
        case Level::Folders: {
            if (level.next == level.names.size()) {
                level.round = Level::Round(level.round + 1);
                level.next = 0;
                return;
            }
            const size_t index = level.next++;
            const Listed& entry = level.names[index];
            if (entry.isFolder() != (level.round == Level::Folders))
                return;
            if (!companionItem(entry.name).empty())
                level.companions.push_back(index);
            else if (!removeEntry(level, entry))
                keep(level, entry);
            return;
        }
        case Level::Companions:
            if (level.next == 0 && !level.companions.empty())
                for (const Listed& entry : level.names)
                    level.listed.insert(entry.name);
            if (level.next == level.companions.size()) {
                level.round = Level::Done;
                return;
            }
            removeCompanion(level, level.names[level.companions[level.next++]]);
            return;
        case Level::Done:
            leave();
            return;
        }
    }

    void keep(Level& level, const Listed& entry)
    {
        level.stayed.insert(entry.name);
        whole_ = false;
    }

    // A companion goes only when its item is gone; an item not in the listing may have come
    // meanwhile, so that one is looked at.
    void removeCompanion(Level& level, const Listed& companion)
    {
        const std::string item(companionItem(companion.name));
        if (level.stayed.count(item)) {
            whole_ = false;
            return;
        }
        struct stat st;
        if (!level.listed.count(item) && fstatat(level.fd, item.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            whole_ = false;
            return;
        }
        if (!removeEntry(level, companion))
            whole_ = false;
    }

    std::string relativeOf(const std::string& name) const { return relative_.empty() ? name : relative_ + '/' + name; }

    void removed()
    {
        if (judge_ != nullptr)
            judge_->removed();
    }

    void notChecked(const std::string& relative, int error)
    {
        if (judge_ != nullptr)
            judge_->notChecked(relative, error);
    }

    // Whether the entry is gone (a folder: set aside and entered); a failure is logged. A judge
    // looks at it first, after everything else the removal did before.
    bool removeEntry(Level& level, const Listed& entry)
    {
        RemovalJudge::Verdict verdict = RemovalJudge::Verdict::Unjudged;
        struct stat judged {};
        if (judge_ != nullptr) {
            verdict = judge_->judgeEntry(level.fd, entry.name.c_str(), relativeOf(entry.name), level.verdict, judged);
            if (verdict == RemovalJudge::Verdict::Gone)
                return true;
            if (verdict == RemovalJudge::Verdict::Keep) {
                handler_.logWarning(QStringLiteral("The item stays, as its removal was judged: ") +
                                        joinPath(path_, nameText(entry.name)),
                                    kWhere);
                return false;
            }
        }
        if (!entry.isFolder()) {
            // A name that another program removed meanwhile counts as removed. A judged one of a file
            // of several names leaves the others with a time the judge knows as the removal's own.
            const int error = judge_ != nullptr && verdict != RemovalJudge::Verdict::Unjudged
                                  ? PosixCopy::UnlinkNoting(level.fd, entry.name.c_str(), judged)
                              : unlinkat(level.fd, entry.name.c_str(), 0) == 0 ? 0
                                                                               : errno;
            if (error == 0) {
                removed();
                return true;
            }
            if (error == ENOENT)
                return true;
            if (error != EISDIR)
                return removeSlowly(level, entry);
        }
        return removeFolder(level, entry, verdict, judged);
    }

    // A folder that has entries is renamed to a hidden name beside it, then entered; a judged one
    // is entered under its own name, and only when it is still the folder judged.
    bool removeFolder(Level& level, const Listed& entry, RemovalJudge::Verdict verdict, const struct stat& judged)
    {
        const char* name = entry.name.c_str();
        QString hiddenName;
        handler_.beforeFolderChange(path_);
        const bool removed = unlinkat(level.fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
        int error = errno;
        const bool full = !removed && (error == ENOTEMPTY || error == EEXIST);
        const bool hidden = full && (judge_ != nullptr || handler_.setAsideAt(level.fd, name, nameText(entry.name),
                                                                              QByteArray(), hiddenName));
        if (full && !hidden)
            error = errno;  // the rename's
        handler_.afterFolderChange(path_);
        if (removed)
            return true;
        if (error == ENOTDIR)
            return removeSlowly(level, entry);  // no folder any more
        if (!hidden) {
            handler_.logError(QStringLiteral("Can't remove subfolder: ") + joinPath(path_, nameText(entry.name)) +
                                  QStringLiteral(". ") + errorText(error),
                              kWhere);
            return false;
        }

        const QByteArray hiddenBytes = judge_ != nullptr ? QByteArray::fromStdString(entry.name) : hiddenName.toUtf8();
        if (judge_ != nullptr)
            hiddenName = nameText(entry.name);
        // Never through a link: a folder swapped for one since the rename is not entered. The
        // access is lent through the descriptor opened, or, for a folder the owner may not read,
        // through one that only names it.
        OwnerAccess access;
        const auto openInside = [&] {
            const int fd = openat(level.fd, hiddenBytes.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            error = fd < 0 ? errno : 0;
            return fd;
        };
        int inside = openInside();
        int grantError = 0;
        const bool granted =
            inside >= 0 ? access.grantItem(inside, OwnerAccess::ReadWriteSearch, grantError)
                        : access.grantAt(level.fd, hiddenBytes.constData(), OwnerAccess::ReadWriteSearch, grantError);
        if (!granted)
            handler_.logError(QStringLiteral("Failed to set permissions for the file: ") +
                                  joinPath(path_, nameText(entry.name)) + QStringLiteral(". ") + errorText(grantError),
                              QStringLiteral("FileHandler::remove"));
        if (inside < 0 && access.changed())
            inside = openInside();
        struct stat st;
        if (inside >= 0 && fstat(inside, &st) != 0)
            error = errno;
        // A folder put in the place of the one judged is not the judge's: it stays as it is.
        const bool swapped = judge_ != nullptr && inside >= 0 && error == 0 &&
                             (st.st_dev != judged.st_dev || st.st_ino != judged.st_ino);
        if (inside < 0 || error != 0 || swapped) {
            handler_.logError(
                QStringLiteral("Can't remove subfolder: ") + joinPath(path_, hiddenName) + QStringLiteral(". ") +
                    (swapped ? QStringLiteral("It was replaced after it was looked at.") : errorText(error)),
                kWhere);
            if (inside >= 0)
                PosixIO::CloseDescriptor(inside);
            whole_ = false;
            if (judge_ != nullptr) {
                access.restoreAt(level.fd, hiddenBytes.constData());
                if (!swapped)
                    notChecked(relativeOf(entry.name), error);
                return false;
            }
            if (!removeHidden(level, hiddenBytes.toStdString()))
                access.restoreAt(level.fd, hiddenBytes.constData());
            return true;
        }
        enter(inside, st, hiddenBytes.toStdString(), access, verdict);
        return true;
    }

    void enter(int fd, const struct stat& st, std::string name, const OwnerAccess& access,
               RemovalJudge::Verdict verdict)
    {
        Level next;
        next.fd = fd;
        next.access = access;
        next.device = st.st_dev;
        next.inode = st.st_ino;
        next.verdict = verdict;
        next.parentLength = path_.size();
        next.parentRelativeLength = relative_.size();
        path_ += QLatin1Char('/') + nameText(name);
        // Grown in place, as path_ is: a copy at each level would cost a deep walk the square of its depth.
        if (!relative_.empty())
            relative_ += '/';
        relative_ += name;
        next.name = std::move(name);
        levels_.push_back(std::move(next));
        // The oldest open level below the top gives its descriptor up.
        if (levels_.size() > kOpenLevels + 1) {
            Level& far = levels_[levels_.size() - kOpenLevels - 1];
            if (far.owned && far.fd >= 0) {
                PosixIO::CloseDescriptor(far.fd);
                far.fd = -1;
            }
        }
        list(levels_.back());
    }

    void list(Level& level)
    {
        int error = 0;
        if (readNames(level.fd, buffer_, level.names, error))
            return;
        handler_.logError(QStringLiteral("Can't remove subfolder: ") + path_ + QStringLiteral(". ") + errorText(error),
                          kWhere);
        level.round = Level::Done;
        whole_ = false;
        notChecked(relative_, error);
    }

    // Leaves an emptied folder: back in the folder above (opened again when it was closed), the
    // hidden folder is removed there; one that stays gets its mode back.
    void leave()
    {
        Level done = std::move(levels_.back());
        levels_.pop_back();
        if (levels_.empty())
            return;  // the top: its caller removes it
        path_.truncate(done.parentLength);
        relative_.resize(done.parentRelativeLength);
        Level& parent = levels_.back();
        if (parent.fd < 0 && !parent.lost && (done.lost || !reopen(parent, done.fd))) {
            if (!done.lost)
                handler_.logError(QStringLiteral("Can't remove subfolder: ") + path_ +
                                      QStringLiteral(". The folder moved while it was being emptied."),
                                  kWhere);
            parent.lost = true;
        }
        if (parent.lost || !removeHidden(parent, done.name)) {
            if (done.fd >= 0 && !done.access.restoreItem(done.fd))
                handler_.logError(notGivenBackText(joinPath(path_, nameText(done.name))), kWhere);
        }
        if (done.fd >= 0)
            PosixIO::CloseDescriptor(done.fd);
        if (parent.lost) {
            // What is left above stays where it is: it can no longer be reached safely.
            if (parent.round != Level::Done)
                notChecked(relative_, ESTALE);
            parent.round = Level::Done;
            whole_ = false;
        }
    }

    bool reopen(Level& parent, int child)
    {
        if (child < 0)
            return false;
        const int fd = openat(child, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0 && st.st_dev == parent.device && st.st_ino == parent.inode) {
            parent.fd = fd;
            return true;
        }
        if (fd >= 0)
            PosixIO::CloseDescriptor(fd);
        return false;
    }

    bool removeHidden(Level& level, const std::string& hiddenName)
    {
        handler_.beforeFolderChange(path_);
        const bool removed = unlinkat(level.fd, hiddenName.c_str(), AT_REMOVEDIR) == 0;
        if (!removed) {
            handler_.logError(QStringLiteral("Can't remove subfolder: ") + nameText(hiddenName), kWhere);
            whole_ = false;
        }
        handler_.afterFolderChange(path_);
        return removed;
    }

    // A file, link or other item the fast way left: the owner's access is lent to it and the
    // removal retried, all relative to the open folder; the access is taken back when it stays.
    bool removeSlowly(Level& level, const Listed& entry)
    {
        const char* name = entry.name.c_str();
        const QString text = nameText(entry.name);
        const QString entryPath = joinPath(path_, text);  // for the lines only
        struct stat st;
        if (fstatat(level.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            if (error == ENOENT)
                return true;
            handler_.logError(QStringLiteral("Can't reach the file: ") + entryPath + QStringLiteral(". ") +
                                  errorText(error),
                              QStringLiteral("FileHandler::remove"));
        } else {
            OwnerAccess access;
            int error = 0;
            if (!access.grantAt(level.fd, name, OwnerAccess::ReadWrite, error))
                handler_.logError(QStringLiteral("Failed to set permissions for the file: ") + entryPath +
                                      QStringLiteral(". ") + errorText(error),
                                  QStringLiteral("FileHandler::remove"));
            if (handler_.removeWithRetries(level.fd, name, entryPath)) {
                removed();
                return true;
            }
            access.restoreAt(level.fd, name);
        }
        handler_.logError(QStringLiteral("Can't remove file: ") + text, kWhere);
        return false;
    }

    FileHandler& handler_;
    QString path_;              // the path of the deepest level, grown and cut as the walk goes
    std::vector<char> buffer_;  // the listing buffer, shared by every level
    std::deque<Level> levels_;  // a deque: a level stays where it is while deeper ones come and go
    bool whole_ = true;
    RemovalJudge* judge_;
    RemovalJudge::Verdict verdict_;
    std::string relative_;  // the deepest level's path below the folder emptied, by its bytes
};

bool FileHandler::removeFolderContents(int above, const char* hiddenName, const QString& hiddenPath,
                                       RemovalJudge::Verdict verdict, const struct stat* judged)
{
    RemovalJudge* judge = verdict == RemovalJudge::Verdict::Unjudged ? nullptr : judge_;
    const int folder = openat(above, hiddenName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    // The folder set aside is emptied only when it is still the one judged.
    const int error = folder < 0 ? errno
                      : judge != nullptr && judged != nullptr &&
                              (fstat(folder, &st) != 0 || st.st_dev != judged->st_dev || st.st_ino != judged->st_ino)
                          ? ESTALE
                          : 0;
    if (error != 0) {
        logError(QStringLiteral("Can't remove subfolder: ") + hiddenPath + QStringLiteral(". ") + errorText(error),
                 QStringLiteral("FileHandler::removeFolder"));
        if (judge != nullptr)
            judge->notChecked(std::string(), error);
        if (folder >= 0)
            PosixIO::CloseDescriptor(folder);
        return false;
    }
    const bool whole = FolderEmptier(*this, hiddenPath, judge, verdict).empty(folder);
    PosixIO::CloseDescriptor(folder);
    return whole;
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
