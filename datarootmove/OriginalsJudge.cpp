// Implements the judgement of the move's originals just before each goes: one status look where
// nothing changed since the move checked them, and a comparison with the copy (kind, mode, owner,
// group, size, modification time, bytes, link text and attributes) only where something did.
#include "OriginalsJudge.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "LentFolder.h"
#include "ToolLog.h"
#include "compat/posix/CopyJudgement.h"
#include "compat/posix/ItemIdentity.h"
#include "compat/posix/PosixIO.h"

namespace {

using Verdict = Talmero::RemovalJudge::Verdict;

// The name the file handler gives an item it is removing.
const char kSetAsidePrefix[] = ".~#~_del_";
// Folders the check keeps open at once on its way down; deeper ones are not checked.
constexpr int kDeepest = 200;
// The notes of entered folders read at most: far more folders than a data root holds.
constexpr qint64 kLargestNotes = qint64(1) << 26;

QString nameText(const std::string& bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

std::string numbersKey(uint64_t device, uint64_t inode)
{
    return std::to_string(device) + ':' + std::to_string(inode);
}

}  // namespace

OriginalsJudge::OriginalsJudge(const MoveRecord& record, const QString& entered, bool noting, const QString& prints)
    : record_(record), enteredPath_(entered), noting_(noting && !entered.isEmpty())
{
    if (!prints.isEmpty())
        prints_ = readDocumentPrints(prints);
    for (const GivenBackFile& file : record.givenBack)
        givenBack_[numbersKey(file.device, file.inode)] = file.changed;
    QFile notes(entered);
    if (!entered.isEmpty() && notes.open(QIODevice::ReadOnly) && notes.size() <= kLargestNotes) {
        // A folder by its key; a file of several names as "L key changed".
        for (const QByteArray& line : notes.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            bool read = false;
            const int64_t changed = parts.size() == 3 ? parts[2].toLongLong(&read) : 0;
            if (parts.size() == 1 && !line.isEmpty())
                entered_.insert(line.toStdString());
            else if (read && parts[0] == "L")
                unlinked_[parts[1].toStdString()] = changed;
        }
    }
    newRoot_ = ::open(QFile::encodeName(record.newRoot).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

OriginalsJudge::~OriginalsJudge()
{
    closeCopy();
    if (newRoot_ >= 0)
        PosixIO::CloseDescriptor(newRoot_);
    if (notes_ >= 0)
        PosixIO::CloseDescriptor(notes_);
    if (linked_ >= 0)
        PosixIO::CloseDescriptor(linked_);
}

std::string OriginalsJudge::enteredKey(int folder, const char* name)
{
    PosixCopy::ItemIdentity identity;
    if ((*name == '\0' ? PosixCopy::IdentityOf(folder, identity) : PosixCopy::IdentityAt(folder, name, identity)) !=
            0 ||
        !identity.Known())
        return std::string();
    return std::to_string(uint64_t(identity.device)) + ':' + std::to_string(uint64_t(identity.inode)) + ':' +
           std::to_string(identity.birth) + ':' + PosixCopy::HandleText(identity.handle);
}

void OriginalsJudge::noteEntered(int folder, const char* name)
{
    const std::string key = enteredKey(folder, name);
    if (!key.empty())
        writeNote(key);
}

void OriginalsJudge::writeNote(const std::string& line)
{
    // Not synced: a kill leaves what was written; what a crash lost is compared with its copy.
    if (!noting_)
        return;
    if (notes_ < 0)
        notes_ = ::open(QFile::encodeName(enteredPath_).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    const std::string text = line + '\n';
    if (notes_ >= 0) [[maybe_unused]]
        const bool written = PosixIO::WriteAll(notes_, text.data(), text.size()) == 0;
}

// A file of several names whose status-change time is the one the removal's unlinking of another of
// its names left it with: a change since dates it later.
bool OriginalsJudge::unlinkedByTheRemoval(int folder, const char* name, const struct stat& status)
{
    if (unlinked_.empty() || S_ISDIR(status.st_mode))
        return false;
    const auto found = unlinked_.find(enteredKey(folder, name));
    return found != unlinked_.end() && found->second == PosixCopy::ChangeTimeOf(status);
}

void OriginalsJudge::removed()
{
    if (linked_ < 0)
        return;
    // The file's other names keep it: what the unlinking left it with is noted for them.
    struct stat status;
    const std::string key = enteredKey(linked_, "");
    if (!key.empty() && ::fstat(linked_, &status) == 0 && status.st_nlink > 0) {
        unlinked_[key] = PosixCopy::ChangeTimeOf(status);
        writeNote("L " + key + ' ' + std::to_string(PosixCopy::ChangeTimeOf(status)));
    }
    PosixIO::CloseDescriptor(linked_);
    linked_ = -1;
}

void OriginalsJudge::closeCopy()
{
    if (copy_ >= 0)
        PosixIO::CloseDescriptor(copy_);
    copy_ = -1;
}

void OriginalsJudge::keep(const std::string& relative, bool checked)
{
    const QString item = item_ != nullptr ? item_->name : QString();
    kept_.append(Kept{item, nameText(relative), checked});
    toolLog(ZvCore::BasicQtLogger::Warning,
            (checked ? QStringLiteral("Kept, as it changed since the move checked it: '%1' in '%2'")
                     : QStringLiteral("Kept, as it could not be checked against its copy: '%1' in '%2'"))
                .arg(relative.empty() ? item : item + QLatin1Char('/') + nameText(relative), record_.oldRoot));
}

// One reference time, the copy's beginning: a folder renamed in later brings files dated before it,
// but dates itself and the folder it went into. An item a lend of the move's gave back keeps the
// time that left it with until anything else changes it.
bool OriginalsJudge::unchangedSinceCopied(const struct stat& status) const
{
    const int64_t changed = PosixCopy::ChangeTimeOf(status);
    if (changed < record_.copyBegan)
        return true;
    const auto found = givenBack_.find(numbersKey(uint64_t(status.st_dev), uint64_t(status.st_ino)));
    return found != givenBack_.end() && found->second == changed;
}

bool OriginalsJudge::asPrinted(int folder, const char* name, const std::string& relative,
                               const struct stat& status) const
{
    if (prints_.empty() || item_ == nullptr || !S_ISREG(status.st_mode))
        return false;
    const std::string item = QFile::encodeName(item_->name).toStdString();
    const std::string path = relative.empty() ? item : item + '/' + relative;
    const auto found = prints_.find(path);
    bool notGivenBack = false;
    const bool matches =
        found != prints_.end() && matchesDocumentPrint(folder, name, status, found->second, &notGivenBack);
    if (notGivenBack)
        toolLog(ZvCore::BasicQtLogger::Warning,
                QStringLiteral("The mode lent to '%1' to compare it was not given back: its owner changed it "
                               "meanwhile, or it could not be changed")
                    .arg(QDir(record_.oldRoot).absoluteFilePath(nameText(path))));
    return matches;
}

Verdict OriginalsJudge::judgeItem(int folder, const char* name, const QString& path, struct stat& status)
{
    const QFileInfo info(path);
    if (QDir::cleanPath(info.absolutePath()) != record_.oldRoot)
        return Verdict::Unjudged;
    item_ = nullptr;
    closeCopy();
    if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return Verdict::Gone;
        keep(std::string(), false);
        return Verdict::Keep;
    }
    PosixCopy::ItemIdentity found;
    IdentityMatch match = IdentityMatch::Other;
    if (PosixCopy::IdentityAt(folder, name, found) == 0) {
        // Under its name, or set aside under a hidden one by a removal of it.
        const QString entry = info.fileName();
        for (const PlacedItem& item : record_.placed) {
            if (entry != item.name && !entry.startsWith(QLatin1String(kSetAsidePrefix)))
                continue;
            match = matchIdentity(sourceIdentity(item), found);
            if (match != IdentityMatch::Other) {
                item_ = &item;
                break;
            }
        }
    }
    if (item_ == nullptr) {
        toolLog(ZvCore::BasicQtLogger::Warning,
                QStringLiteral("Kept, as it is not the item the move copied: '%1'").arg(path));
        return Verdict::Keep;
    }
    // The copy: the one placed, whatever has its name now.
    PosixCopy::ItemIdentity placed;
    if (newRoot_ >= 0)
        copy_ = ::openat(newRoot_, QFile::encodeName(item_->name).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (copy_ >= 0 && (PosixCopy::IdentityOf(copy_, placed) != 0 ||
                       matchIdentity(copyIdentity(*item_), placed) == IdentityMatch::Other))
        closeCopy();
    // The very folder copied holds its entries still: each is judged on its own. A removal's rename
    // aside dates the folder, not what it holds.
    if (match == IdentityMatch::Same && (S_ISDIR(status.st_mode) || unchangedSinceCopied(status)))
        return Verdict::Unchanged;
    return byItsCopy(folder, name, std::string(), status);
}

Verdict OriginalsJudge::judgeEntry(int folder, const char* name, const std::string& relative, Verdict within,
                                   struct stat& status)
{
    if (linked_ >= 0)
        PosixIO::CloseDescriptor(linked_);
    linked_ = -1;
    if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return Verdict::Gone;
        keep(relative, false);
        return Verdict::Keep;
    }
    // A file of several names is held until it goes, for what its unlinking leaves the others with.
    const bool trusted =
        within == Verdict::Unchanged && (unchangedSinceCopied(status) || unlinkedByTheRemoval(folder, name, status));
    if (trusted && !S_ISDIR(status.st_mode) && status.st_nlink > 1)
        linked_ = ::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    // A write, a new or removed name, a rename, a mode or owner change each date the entry or a
    // folder above it.
    if (trusted) {
        // Its emptying dates it from now on: a Finish after a kill knows it by the note.
        if (noting_ && S_ISDIR(status.st_mode))
            noteEntered(folder, name);
        return Verdict::Unchanged;
    }
    if (within == Verdict::Unchanged && S_ISDIR(status.st_mode) && !entered_.empty() &&
        entered_.count(enteredKey(folder, name)) != 0)
        return Verdict::Unchanged;
    return byItsCopy(folder, name, relative, status);
}

void OriginalsJudge::notChecked(const std::string& relative, int error)
{
    if (item_ != nullptr)
        keep(relative, false);
    (void)error;
}

PosixCopy::Likeness OriginalsJudge::likeItsCopy(int folder, const char* name, const std::string& relative,
                                                const struct stat& status)
{
    // The original is opened for reading, its owner's access lent where needed (noted in the
    // move's record first).
    if (copy_ < 0)
        return PosixCopy::Likeness::Differs;
    if (relative.empty())
        return PosixCopy::LikeItsCopy(folder, name, status, newRoot_, QFile::encodeName(item_->name).constData());
    // The copy at the same path below the placed copy: its folder first, then the copy in it.
    const size_t slash = relative.rfind('/');
    const bool deeper = slash != std::string::npos;
    const PosixIO::Descriptor copyFolder(
        PosixCopy::OpenBeneath(copy_, deeper ? relative.substr(0, slash) : std::string()));
    if (!copyFolder.IsOpen())
        return errno == ENOENT || errno == ENOTDIR ? PosixCopy::Likeness::Differs : PosixCopy::Likeness::Unreadable;
    return PosixCopy::LikeItsCopy(folder, name, status, copyFolder.Get(), relative.c_str() + (deeper ? slash + 1 : 0));
}

Verdict OriginalsJudge::byItsCopy(int folder, const char* name, const std::string& relative, const struct stat& status)
{
    // A document's copy was rewritten: what it was as copied tells.
    if (asPrinted(folder, name, relative, status))
        return Verdict::SameAsCopy;
    const PosixCopy::Likeness likeness = likeItsCopy(folder, name, relative, status);
    if (likeness == PosixCopy::Likeness::Same)
        return Verdict::SameAsCopy;
    keep(relative, likeness == PosixCopy::Likeness::Differs);
    return Verdict::Keep;
}

bool OriginalsJudge::wouldRemoveAll(const QString& path)
{
    const int before = kept_.size();
    struct stat status {};
    const QByteArray bytes = QFile::encodeName(path);
    const Verdict verdict = judgeItem(AT_FDCWD, bytes.constData(), path, status);
    if (verdict == Verdict::Keep)
        return false;
    if ((verdict == Verdict::Unchanged || verdict == Verdict::SameAsCopy) && S_ISDIR(status.st_mode))
        walk(AT_FDCWD, bytes.constData(), std::string(), verdict, status, 0);
    return kept_.size() == before;
}

void OriginalsJudge::walk(int parent, const char* name, const std::string& relative, Verdict verdict,
                          const struct stat& judged, int depth)
{
    if (depth >= kDeepest) {
        keep(relative, false);
        return;
    }
    // A folder its owner may not read or search is lent the access, as the copy and the removal lend it.
    const LentFolder opened(parent, name, judged);
    if (opened.folder() == nullptr) {
        // Swapped since: the removal looks again. Unchanged and not to be opened: the removal tries.
        if (opened.error() == ESTALE || (verdict == Verdict::Unchanged && opened.error() == EACCES))
            return;
        keep(relative, false);
        return;
    }
    if (!opened.searchable()) {
        if (verdict != Verdict::Unchanged)
            keep(relative, false);
        return;
    }
    const int fd = ::dirfd(opened.folder());
    errno = 0;
    while (const dirent* entry = ::readdir(opened.folder())) {
        if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, ".."))
            continue;
        const std::string below = relative.empty() ? std::string(entry->d_name) : relative + '/' + entry->d_name;
        struct stat status {};
        const Verdict judgedEntry = judgeEntry(fd, entry->d_name, below, verdict, status);
        if ((judgedEntry == Verdict::Unchanged || judgedEntry == Verdict::SameAsCopy) && S_ISDIR(status.st_mode))
            walk(fd, entry->d_name, below, judgedEntry, status, depth + 1);
        errno = 0;
    }
    if (errno != 0)
        keep(relative, false);
}
