// Implements the judgement of a move's source just before its removal takes each item: one status
// look where nothing changed since the copy began, and a comparison with the copy only where
// something did.
#include "MoveSourceJudge.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileHandlerSupport.h"
#include "compat/posix/CopyJudgement.h"
#include "compat/posix/ItemIdentity.h"
#include "compat/posix/OwnDatings.h"
#include "compat/posix/PosixIO.h"

namespace Talmero {

using namespace FileSupport;

namespace {

constexpr int kPathOnly = O_PATH | O_NOFOLLOW | O_CLOEXEC;

void closeIfOpen(int fd)
{
    if (fd >= 0)
        PosixIO::CloseDescriptor(fd);
}

QString textOf(const std::string& bytes)
{
    return QString::fromUtf8(bytes.data(), int(bytes.size()));
}

}  // namespace

MoveSourceJudge::~MoveSourceJudge()
{
    for (const Moved& item : items_) {
        closeIfOpen(item.held);
        closeIfOpen(item.copyFolder);
        closeIfOpen(item.copy);
    }
    closeIfOpen(setAside_);
}

void MoveSourceJudge::noteItem(const QString& path)
{
    Moved item;
    item.path = absolutePath(path);
    QByteArray bytes;
    if (toDiskPath(item.path, bytes))
        item.held = open(bytes.constData(), kPathOnly);
    items_.push_back(std::move(item));
}

void MoveSourceJudge::copyBegins()
{
    // Where the file system keeps whole seconds, a change in the second of the copy's beginning is
    // dated no later than it: the time waits for the next whole step.
    began_ = items_.empty() || items_.front().held < 0 ? PosixCopy::FileClockTick()
                                                       : PosixCopy::FileClockTickOn(items_.front().held);
}

void MoveSourceJudge::noteCopy(const QString& path, const QString& copyPath)
{
    Moved* item = find(path);
    QByteArray folder, name;
    if (item == nullptr || !toDiskPath(parentPath(absolutePath(copyPath)), folder) ||
        !toDiskPath(fileName(absolutePath(copyPath)), name))
        return;
    item->copyFolder = open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    item->copyName = name;
    item->copy = item->copyFolder >= 0 ? openat(item->copyFolder, name.constData(), kPathOnly) : -1;
}

int MoveSourceJudge::indexOf(const QString& path) const
{
    const QString absolute = absolutePath(path);
    for (size_t index = 0; index < items_.size(); ++index) {
        if (items_[index].path == absolute)
            return int(index);
    }
    return -1;
}

MoveSourceJudge::Moved* MoveSourceJudge::find(const QString& path)
{
    const int index = indexOf(path);
    return index < 0 ? nullptr : &items_[size_t(index)];
}

int MoveSourceJudge::heldOf(const QString& path) const
{
    const int index = indexOf(path);
    return index < 0 ? -1 : items_[size_t(index)].held;
}

bool MoveSourceJudge::tookAnything() const
{
    if (entryLetGo_)
        return true;
    for (const Moved& item : items_) {
        if (!item.letGo)
            continue;
        // An item let go is still there only when its removal failed.
        QByteArray bytes;
        struct stat now;
        if (!toDiskPath(item.path, bytes) || fstatat(AT_FDCWD, bytes.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
            !PosixCopy::IsHeldItem(AT_FDCWD, bytes.constData(), now, item.held))
            return true;
    }
    return false;
}

bool MoveSourceJudge::setAsideRemains() const
{
    struct stat status;
    return setAside_ >= 0 && (fstat(setAside_, &status) != 0 || status.st_nlink > 0);
}

RemovalJudge::Verdict MoveSourceJudge::keep(const std::string& relative)
{
    const QString path = relative.empty() ? current_->path : current_->path + QLatin1Char('/') + textOf(relative);
    // An item (not an entry) that a second removal asks about again is named once.
    if (!relative.empty() || !kept_.contains(path))
        kept_.append(path);
    return Verdict::Keep;
}

RemovalJudge::Verdict MoveSourceJudge::likeness(int folder, const char* name, const struct stat& status, int copyFolder,
                                                const char* copyName, const std::string& relative)
{
    // The item the move lent its owner access to is judged with its own mode, which its copy has.
    PosixCopy::Lend lend;
    const bool lent = relative.empty() && FileSupport::OwnerAccess::lentHere(current_->path, lend);
    switch (PosixCopy::LikeItsCopy(folder, name, status, copyFolder, copyName,
                                   lent ? lend.lent : PosixCopy::kModeAsItIs,
                                   lent ? lend.mode : PosixCopy::kModeAsItIs)) {
    case PosixCopy::Likeness::Same:
        return Verdict::SameAsCopy;
    case PosixCopy::Likeness::Differs:
    case PosixCopy::Likeness::Unreadable:
        break;
    }
    return keep(relative);
}

RemovalJudge::Verdict MoveSourceJudge::judgeItem(int folder, const char* name, const QString& path, struct stat& status)
{
    // Another removal's item leaves the one being judged as it is.
    Moved* const item = find(path);
    if (item == nullptr)
        return Verdict::Unjudged;
    current_ = item;
    if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Verdict::Gone : keep(std::string());
    // Another item under the name is not the one copied.
    if (current_->held < 0 || !PosixCopy::IsHeldItem(folder, name, status, current_->held))
        return keep(std::string());
    Verdict verdict = Verdict::Unchanged;
    // What the move changed itself (its lends and their give-backs) does not count.
    if (PosixCopy::ChangedBeforeOwn(status) >= began_) {
        // Compared only with the very copy made.
        struct stat copy;
        if (current_->copyFolder < 0 || current_->copy < 0 ||
            fstatat(current_->copyFolder, current_->copyName.constData(), &copy, AT_SYMLINK_NOFOLLOW) != 0 ||
            !PosixCopy::IsHeldItem(current_->copyFolder, current_->copyName.constData(), copy, current_->copy))
            return keep(std::string());
        verdict = likeness(folder, name, status, current_->copyFolder, current_->copyName.constData(), std::string());
    }
    // A folder goes only as its entries do.
    if (verdict != Verdict::Keep && !S_ISDIR(status.st_mode))
        current_->letGo = true;
    return verdict;
}

RemovalJudge::Verdict MoveSourceJudge::judgeEntry(int folder, const char* name, const std::string& relative,
                                                  Verdict within, struct stat& status)
{
    if (current_ == nullptr)
        return Verdict::Unjudged;
    if (setAside_ < 0 && relative.find('/') == std::string::npos)
        setAside_ = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Verdict::Gone : keep(relative);
    // A write, a new or removed name, a rename, a mode or owner change each date the entry or a
    // folder above it.
    Verdict verdict = Verdict::Unchanged;
    if (within != Verdict::Unchanged || PosixCopy::ChangedBeforeOwn(status) >= began_) {
        const size_t slash = relative.rfind('/');
        const int copyFolder =
            current_->copy < 0
                ? -1
                : PosixCopy::OpenBeneath(current_->copy,
                                         slash == std::string::npos ? std::string() : relative.substr(0, slash));
        if (copyFolder < 0)
            return keep(relative);
        verdict = likeness(folder, name, status, copyFolder,
                           relative.c_str() + (slash == std::string::npos ? 0 : slash + 1), relative);
        PosixIO::CloseDescriptor(copyFolder);
    }
    if (verdict != Verdict::Keep)
        entryLetGo_ = true;
    return verdict;
}

void MoveSourceJudge::notChecked(const std::string& relative, int)
{
    if (current_ != nullptr)
        keep(relative);
}

bool MovePlacements::prepare(int folder, const char* temporary, Pending& pending)
{
    pending.held.Reset(openat(folder, temporary, kPathOnly));
    if (!pending.held.IsOpen() || fstat(pending.held.Get(), &pending.before) != 0)
        return false;
    pending.complete = PosixCopy::FileClockTickOn(pending.held.Get());
    return true;
}

void MovePlacements::placed(int folder, const QByteArray& name, const QString& path, Pending&& pending)
{
    PosixCopy::NoteOwnChange(pending.before, pending.held.Get());
    Placed placed;
    placed.folder.Reset(fcntl(folder, F_DUPFD_CLOEXEC, 0));
    placed.name = name;
    placed.path = path;
    placed.held = std::move(pending.held);
    placed.complete = pending.complete;
    items_.push_back(std::move(placed));
}

}  // namespace Talmero
