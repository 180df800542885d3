// Implements the move and rename operations of the file handler. An existing target is set aside
// under a hidden name and removed only once the moved item is in place; source and target are
// compared by device and inode first, so an item is never removed as its own target.

#include <fcntl.h>

#include <memory>
#include <utility>

#include "AppleFiles.h"
#include "FileHandler.h"
#include "FileHandlerSupport.h"
#include "MoveSourceJudge.h"
#include "compat/posix/ItemIdentity.h"
#include "compat/posix/JudgedRemoval.h"
#include "compat/posix/OwnDatings.h"

namespace Talmero {

using namespace FileSupport;

namespace {

constexpr int kMoveAttempts = 20;
constexpr int kMoveWaitMilliseconds = 1000;
// The hidden name a removal sets a folder aside under while it empties it.
const QString kSetAsidePrefix = QStringLiteral(".~#~_del_");

bool sameIdentity(const Item& first, const Item& second)
{
    return first.exists() && second.exists() && first.link.st_dev == second.link.st_dev &&
           first.link.st_ino == second.link.st_ino;
}

// The identity of the item at a path, never through a link at its end; unknown when it cannot be
// had.
PosixCopy::ItemIdentity identityAt(const QString& path)
{
    PosixCopy::ItemIdentity identity;
    QByteArray bytes;
    if (toDiskPath(absolutePath(path), bytes))
        PosixCopy::IdentityAt(AT_FDCWD, bytes.constData(), identity);
    return identity;
}

// The original item still sits at its old path after a move reported success (a platform that
// copied instead of moving). Anything else found there now, one made under its freed numbers
// included, is not ours to remove.
bool leftAtSource(const QString& source, const PosixCopy::ItemIdentity& original, const QString& result)
{
    if (!PosixCopy::SameItem(identityAt(source), original))
        return false;
    const Item moved = inspect(result);
    return moved.exists() && !sameItem(inspect(source), moved);
}

// The hidden name in the folder of `path` that a removal set the item held open as `held` aside
// under; empty when there is none.
QString setAsideBy(const QString& path, int held)
{
    std::vector<Entry> entries;
    int error = 0;
    if (held < 0 || !listFolder(parentPath(absolutePath(path)), entries, error))
        return QString();
    for (const Entry& entry : entries) {
        QByteArray bytes;
        if (entry.usable && entry.name.startsWith(kSetAsidePrefix) && entry.item.exists() &&
            toDiskPath(entry.path, bytes) && PosixCopy::IsHeldItem(AT_FDCWD, bytes.constData(), entry.item.link, held))
            return entry.path;
    }
    return QString();
}

// What a destination held before a move: an item, by its whole identity, or nothing.
struct Destination {
    bool held = false;
    PosixCopy::ItemIdentity identity;
};

Destination destinationOf(const QString& target)
{
    return Destination{inspect(target).exists(), identityAt(target)};
}

// A part of a copy that could not be taken back stays beside the target under a hidden name of the
// copy's or the platform's move.
bool leftoverBeside(const QString& target)
{
    std::vector<Entry> entries;
    int error = 0;
    if (!listFolder(parentPath(absolutePath(target)), entries, error))
        return true;
    for (const Entry& entry : entries)
        if (entry.name.startsWith(QStringLiteral(".~#~")) || entry.name.startsWith(QStringLiteral(".~mv-")))
            return true;
    return false;
}

// What a failed move says of its destination: as it was only where it holds the very item it held
// before, or nothing as before, no part of a copy stays beside it, and all it placed went again.
QString destinationText(const QString& target, const Destination& before, bool takenBack = true)
{
    const bool asItWas =
        takenBack &&
        (before.held ? PosixCopy::SameItem(identityAt(target), before.identity) : !inspect(target).exists()) &&
        !leftoverBeside(target);
    return (asItWas ? QStringLiteral("The destination is as it was: ")
                    : QStringLiteral("The destination may not be as it was: ")) +
           target;
}

// Across volumes the item is copied, by either road: meanwhile it has its own mode back, so that its
// copy carries that mode, and each road lends what its removal of the original needs by itself.
std::unique_ptr<OwnModeForCopy> ownModeAcrossVolumes(const QString& source, bool sameVolume)
{
    return sameVolume ? nullptr : std::make_unique<OwnModeForCopy>(source);
}

QString whereFor(bool isFolder)
{
    return isFolder ? QStringLiteral("FileHandler::renameFolder") : QStringLiteral("FileHandler::renameFile");
}

}  // namespace

bool FileHandler::rename(const QString& source, const QString& destination, QString* outPath, QString* hookText,
                         bool flag, void* context, bool copyAcrossVolumes)
{
    const QString where = QStringLiteral("FileHandler::rename");
    defaultContext(&context);
    Item original;
    OwnerAccess access;
    if (!prepareItem(source, true, QStringLiteral("File does not exists: "),
                     QStringLiteral("Failed to set permissions for the file: "), where, original, &access)) {
        // Nothing was done: whatever the destination holds, it held before.
        const QString target = absolutePath(destination);
        logError(destinationText(target, destinationOf(target)), where);
        return false;
    }
    const PosixCopy::ItemIdentity originalIdentity = identityAt(source);
    QString result;
    const bool moved = original.isFolder()
                           ? renameFolder(source, destination, &result, hookText, context, copyAcrossVolumes)
                           : renameFile(source, destination, &result, hookText, context, copyAcrossVolumes);
    if (outPath && !result.isEmpty())
        *outPath = result;
    // The item lent gets its own mode back wherever it went; a copy of it made across volumes had
    // that mode while it was copied.
    if (!access.restore())
        logError(notGivenBackText(moved ? result : source), where);
    if (moved && leftAtSource(source, originalIdentity, result)) {
        logError(QStringLiteral("File still exists after successful renaming: ") + source, where);
        return remove(source, true);
    }
    return moved;
}

bool FileHandler::rename(const QString& source, const QString& destination, bool flag, void* context,
                         bool copyAcrossVolumes)
{
    QString outPath;
    QString hookText;
    return rename(source, destination, &outPath, &hookText, flag, context, copyAcrossVolumes);
}

bool FileHandler::renameFile(const QString& source, const QString& destination, QString* outPath, QString* hookText,
                             void* context, bool copyAcrossVolumes)
{
    defaultContext(&context);
    const QString from = parentPath(source);
    const QString to = parentPath(destination);
    // The device check keeps a rename(2) from being tried where the kernel can only refuse it.
    const bool sameVolume = isSameVolume(from, to) && sameDevice(from, to);
    const std::unique_ptr<OwnModeForCopy> ownMode = ownModeAcrossVolumes(source, sameVolume);
    if (sameVolume || !copyAcrossVolumes)
        return moveInPlace(source, destination, outPath, hookText, context, sameVolume, false);
    return moveAcrossByCopy(source, destination, outPath, hookText, context, false);
}

bool FileHandler::renameFolder(const QString& source, const QString& destination, QString* outPath, QString* hookText,
                               void* context, bool copyAcrossVolumes)
{
    defaultContext(&context);
    const QString from = absolutePath(source);
    const QString to = parentPath(destination);
    const bool sameVolume = isSameVolume(from, to) && sameDevice(from, to);
    const std::unique_ptr<OwnModeForCopy> ownMode = ownModeAcrossVolumes(source, sameVolume);
    if (sameVolume || !copyAcrossVolumes)
        return moveInPlace(source, destination, outPath, hookText, context, sameVolume, true);
    return moveAcrossByCopy(source, destination, outPath, hookText, context, true);
}

bool FileHandler::moveInPlace(const QString& source, const QString& destination, QString* outPath, QString* hookText,
                              void* context, bool sameVolume, bool isFolder)
{
    const QString where = whereFor(isFolder);
    QString name = destination;
    QFileInfo destinationInfo(destination);
    QDir folder = destinationInfo.absoluteDir();
    if (!keepAlive(name, destinationInfo, folder, hookText, context)) {
        const QString given = absolutePath(destination);
        logError(destinationText(given, destinationOf(given)), where);
        return false;
    }
    // The caller's own destination is taken as it stands; a name the hook chose lies in the folder.
    const QString target = name == destination ? absolutePath(destination) : joinPath(folder.absolutePath(), name);
    if (outPath)
        *outPath = target;

    const Item sourceItem = inspect(source);
    const Item targetItem = inspect(target);
    const Destination before = destinationOf(target);
    if (sameItem(sourceItem, targetItem)) {
        const QString sourcePath = absolutePath(source);
        if (sourcePath == target)
            return true;
        int error = 0;
        // Only a change of letter case on a volume that ignores case is a real move here; a link
        // or a second name of the source is never replaced by it.
        if (sameIdentity(sourceItem, targetItem) && sourcePath.compare(target, Qt::CaseInsensitive) == 0 &&
            renameReplacing(sourcePath, target, error))
            return true;
        logError(QStringLiteral("Can't move an item onto itself: ") + target, where);
        logError(destinationText(target, before), where);
        return false;
    }

    QString asidePath;
    if (targetItem.exists() && !setAside(target, asidePath)) {
        logError((isFolder ? QStringLiteral("Can't copy file, a file with the same name existed: ")
                           : QStringLiteral("Can't rename file, a file with the same name existed: ")) +
                     target,
                 where);
        logError(destinationText(target, before), where);
        return false;
    }
    if (!moveWithRetries(source, target, isFolder, sameVolume)) {
        logError((isFolder ? QStringLiteral("Can't create destination folder: ")
                           : QStringLiteral("Can't create destination file: ")) +
                     name,
                 where);
        restoreAside(asidePath, target, where);
        logError(destinationText(target, before), where);
        return false;
    }
    if (!asidePath.isEmpty())
        remove(asidePath, true);
    // Here copyAcrossVolumes is false or does not matter (one volume).
    carryCompanion(source, target, hookText, context, true, false);
    return true;
}

bool FileHandler::moveWithRetries(const QString& source, const QString& target, bool isFolder, bool sameVolume)
{
    const QString where = whereFor(isFolder);
    const QString retry = isFolder ? QStringLiteral("Failed to rename folder. Will try again after an interval. ( "
                                                    "Attempt number ")
                                   : QStringLiteral("Failed to rename file. Will try again after an interval. ( "
                                                    "Attempt number ");
    for (int attempt = 0; attempt < kMoveAttempts; ++attempt) {
        beforeFolderChange(source);
        bool moved = false;
        if (sameVolume && !isFolder) {
            moved = renamePosix(source, target);
        } else {
            QString platformError;
            moved = AppleFiles::moveFile(absolutePath(source), parentPath(target), fileName(target), &platformError);
            if (!moved)
                logError(QStringLiteral("Error in AppleFiles::moveFile: ") + platformError, where);
        }
        afterFolderChange(source);
        if (moved)
            return true;
        // A failed move that placed its item anyway (a move across file systems that kept part of
        // its source) is not tried again: that would replace the copy, which holds what of the
        // source went.
        if (inspect(target).exists()) {
            logError(
                (isFolder ? QStringLiteral("Failed to rename folder: ") : QStringLiteral("Failed to remove file: ")) +
                    source,
                where);
            return false;
        }
        logError(retry + QString::number(attempt) + QStringLiteral(") : ") + source + QLatin1Char('.'), where);
        timedWait(kMoveWaitMilliseconds);
    }
    return false;
}

// A copy followed by the removal of the source. An existing target (and its companion, which the
// source's companion would replace) is set aside first and comes back on every failure, so the move
// either happens whole or leaves source and target as they were. The removal takes each item of the
// source only when it is unchanged since the copy began or equal to its copy: what changed stays,
// the move fails naming it, and the copy stays too, holding what of the source went.
bool FileHandler::moveAcrossByCopy(const QString& source, const QString& destination, QString* outPath,
                                   QString* hookText, void* context, bool isFolder)
{
    const QString where = whereFor(isFolder);
    const Item sourceItem = inspect(source);
    const QString target = absolutePath(destination);
    const Item targetItem = inspect(target);
    const Destination before = destinationOf(target);
    if (sameItem(sourceItem, targetItem)) {
        logError(QStringLiteral("Can't move an item onto itself: ") + target, where);
        logError(destinationText(target, before), where);
        return false;
    }
    const QString targetCompanion = hasCompanion(target) ? companionPath(target) : QString();
    QString asidePath, companionAside;
    if ((targetItem.exists() && !setAside(target, asidePath)) ||
        (inspect(targetCompanion).exists() && !setAside(targetCompanion, companionAside))) {
        logError((isFolder ? QStringLiteral("Can't copy file, a file with the same name existed: ")
                           : QStringLiteral("Can't rename file, a file with the same name existed: ")) +
                     target,
                 where);
        restoreAside(asidePath, target, where);
        logError(destinationText(target, before), where);
        return false;
    }
    // What the move changes itself (lends, placings, unlinkings) is not taken for another's change.
    const PosixCopy::OwnDatings datings;
    const QString sourceCompanion = hasCompanion(source) ? companionPath(source) : QString();
    MoveSourceJudge judge;
    judge.noteItem(source);
    if (inspect(sourceCompanion).exists())
        judge.noteItem(sourceCompanion);
    judge.copyBegins();
    QString result;
    MovePlacements placements;
    MovePlacements* const outer = std::exchange(placing_, &placements);
    bool moved = copy(source, destination, &result, hookText, context);
    placing_ = outer;
    if (outPath && !result.isEmpty())
        *outPath = result;
    const QString failed =
        isFolder ? QStringLiteral("Failed to rename folder: ") : QStringLiteral("Failed to remove file: ");
    bool takenBack = true;
    if (!moved) {
        logError((isFolder ? QStringLiteral("Failed to copy folder: ") : QStringLiteral("Failed to copy file: ")) +
                     source,
                 where);
    } else if (!removeMovedSource(source, result, judge)) {
        logError(failed + source, where);
        for (const QString& kept : judge.kept()) {
            if (kept != absolutePath(source))
                logError(failed + kept, where);
        }
        // The copy goes again only while the source is whole; never when it is the source itself.
        takenBack =
            !judge.tookAnything() && !sameItem(inspect(source), inspect(result)) && takeBackPlaced(placements, where);
        moved = false;
    }
    // What was set aside goes only where the move took its place (a hook may have chosen another
    // name, and a source without a companion replaces none).
    if (moved && result == target && !asidePath.isEmpty())
        remove(asidePath, true);
    else
        restoreAside(asidePath, target, where);
    if (moved && result == target && !companionAside.isEmpty() && inspect(targetCompanion).exists())
        remove(companionAside, true);
    else
        restoreAside(companionAside, targetCompanion, where);
    if (!moved)
        logError(destinationText(target, before, takenBack), where);
    return moved;
}

// Each item the move placed goes again while it is the very item placed, as far as it is unchanged
// since; whatever stays is named. True when all went.
bool FileHandler::takeBackPlaced(MovePlacements& placements, const QString& where)
{
    bool whole = true;
    for (MovePlacements::Placed& placed : placements.items()) {
        const auto stays = [&](const std::string& relative, int error) {
            // A folder that keeps what stays in it is named by what stays.
            if (error == ENOTEMPTY)
                return;
            const QString path = relative.empty()
                                     ? placed.path
                                     : joinPath(placed.path, QString::fromUtf8(relative.data(), int(relative.size())));
            logWarning(error == EBUSY
                           ? QStringLiteral("The item stays, as it changed or came after the move placed it: ") + path
                           : QStringLiteral("Can't take the item back: ") + path + QStringLiteral(". ") +
                                 errorText(error),
                       where);
        };
        if (PosixCopy::TakeBack(placed.folder.Get(), placed.name.constData(), placed.held.Get(), placed.complete,
                                stays) != 0)
            whole = false;
    }
    return whole;
}

bool FileHandler::removeMovedSource(const QString& source, const QString& result, MoveSourceJudge& judge)
{
    const QString sourceCompanion = hasCompanion(source) ? companionPath(source) : QString();
    judge.noteCopy(source, result);
    if (!sourceCompanion.isEmpty())
        judge.noteCopy(sourceCompanion, companionPath(result));
    RemovalJudge* const previous = judge_;
    judge_ = &judge;
    bool removed = remove(source, true);
    // A folder's removal leaves its companion; it goes now that its item is gone.
    if (removed && inspect(sourceCompanion).exists())
        removed = remove(sourceCompanion, true);
    judge_ = previous;
    const bool whole = removed && judge.kept().isEmpty() && !judge.setAsideRemains();
    // A folder that kept anything stays under the hidden name its removal gave it: it takes its name
    // back, so that what stayed is where the user left it.
    const QString left = whole ? QString() : setAsideBy(source, judge.heldOf(source));
    int error = 0;
    if (!left.isEmpty() && !renameNoReplace(left, absolutePath(source), error))
        logError(QStringLiteral("The folder stays under its hidden name: ") + left + QStringLiteral(". ") +
                     errorText(error),
                 QStringLiteral("FileHandler::removeFolder"));
    return whole;
}

bool FileHandler::renamePosix(const QString& source, const QString& destination)
{
    int error = 0;
    return !inspect(destination).exists() && renameNoReplace(absolutePath(source), absolutePath(destination), error);
}

bool FileHandler::renameAddPrefix(const QString& path, const QString& newName, void* context)
{
    const QString where = QStringLiteral("FileHandler::renameAddPrefix");
    defaultContext(&context);
    Item original;
    OwnerAccess access;
    if (!prepareItem(path, true, QStringLiteral("File or folder does not exists: "),
                     QStringLiteral("Failed to set permissions for the file or folder: "), where, original, &access))
        return false;
    const PosixCopy::ItemIdentity originalIdentity = identityAt(path);
    int error = 0;
    const QString folder = absolutePath(path);
    const QString target = joinPath(parentPath(folder), newName);
    bool renamed = false;
    if (!original.isFolder()) {
        renamed = rename(path, target, true, nullptr, false);
    } else if (folder == QLatin1String("/")) {
        logError(QStringLiteral("Can't make cdUp: ") + folder, where);
    } else if (sameItem(original, inspect(target))) {
        renamed = folder == target;
        if (!renamed)
            logError(QStringLiteral("Can't move an item onto itself: ") + target, where);
    } else {
        QString asidePath;
        if (inspect(target).exists()) {
            logWarning(QStringLiteral("Destination directory already exists: ") + target, where);
            if (!setAside(target, asidePath)) {
                logError(QStringLiteral("Can't create destination dir: ") + newName, where);
                if (!access.restore())
                    logError(notGivenBackText(path), where);
                return false;
            }
        }
        renamed = renameNoReplace(folder, target, error);
        if (!renamed) {
            logError(QStringLiteral("Can't create destination dir: ") + newName, where);
            restoreAside(asidePath, target, where);
        } else if (!asidePath.isEmpty()) {
            remove(asidePath, true);
        }
    }
    if (!access.restore())
        logError(notGivenBackText(renamed ? target : path), where);
    if (renamed && leftAtSource(path, originalIdentity, target)) {
        logError(QStringLiteral("File still exists after successful renaming: ") + path, where);
        remove(path, true);
    }
    return renamed;
}

}  // namespace Talmero
