// Implements the move of a data root between the data service and the result: the copy built in a
// hidden folder of the new root and moved into place without replacing anything, the documents'
// rewrite, the disk sync before the settings, the settings switch and the removal of the old root,
// each stage recorded on disk first; and the finishing or undoing of a move found stopped.
#include "DataRootMove.h"

#include <fcntl.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "DRMFileHandler.h"
#include "DiskSync.h"
#include "DocumentPrints.h"
#include "DocumentFailures.h"
#include "MoveChecks.h"
#include "MoveLends.h"
#include "MoveProgress.h"
#include "OriginalsJudge.h"
#include "PlacedItems.h"
#include "SettingsFileUpdate.h"
#include "SideBySide.h"
#include "StoreWrite.h"
#include "ToolLog.h"
#include "ToolText.h"
#include "compat/posix/PosixIO.h"
#include "fileops/FileHandlerSupport.h"

namespace {

using Talmero::FileSupport::inspect;
using Talmero::FileSupport::Item;

const QString kSettingsFolderKey = QStringLiteral("SettingsFolder");
// The old root's subfolder that holds the settings file.
const QString kSettingsItem = QStringLiteral("settings");
constexpr size_t kStagingTagLength = 8;

// The file handler's name for a copy it is still building.
const QString kCopyInProgressPrefix = QStringLiteral(".~#~");

// Removes what the record says the move put into the new root: the items it placed there, known by
// their identity, and whatever still carries the move's staging prefix. The paths that stay.
QStringList removePlaced(const MoveRecord& record, bool placedToo = true)
{
    DRMFileHandler handler;
    QStringList kept;
    const QDir root(record.newRoot);
    for (const PlacedItem& item : record.placed) {
        const QString path = root.absoluteFilePath(item.name);
        if (!placedToo)
            continue;
        // Gone already, or someone else's item under the same name: not ours to remove. One the
        // record cannot tell from an item made later under its numbers stays, named.
        if (!isPlacedCopy(path, record, item)) {
            if (!copyIdentity(item).Known() && record.version >= kMoveRecordVersion && inspect(path).exists())
                kept << path;
            continue;
        }
        if (!handler.remove(path, true))
            kept << path;
    }
    const QStringList staged = root.entryList(
        {record.stagingPrefix + QLatin1Char('*'), kCopyInProgressPrefix + record.stagingPrefix + QLatin1Char('*')},
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : staged) {
        const QString path = root.absoluteFilePath(name);
        if (!handler.remove(path, true))
            kept << path;
    }
    return kept;
}

QString cleanupNote(const MoveRecord& record, const QStringList& kept, const LendsGivenBack& lends = LendsGivenBack())
{
    // Modes lent to originals and given back after a kill are named: the old root is then not
    // quite as it was.
    if (!lends.isEmpty() && kept.isEmpty())
        return ToolText::tr("What the move had put into '%1' was removed.").arg(record.newRoot) + QLatin1Char(' ') +
               lendsNote(lends) + QLatin1Char(' ') +
               ToolText::tr("Nothing else of the application data root '%1' was changed.").arg(record.oldRoot);
    if (!lends.isEmpty())
        return ToolText::tr("What the move had put into '%1' could not all be removed: %2.")
                   .arg(record.newRoot, quotedNames(kept)) +
               QLatin1Char(' ') + lendsNote(lends) + QLatin1Char(' ') +
               ToolText::tr("Nothing else of the application data root '%1' was changed; the next start of "
                            "BrivelDataRootMove offers to remove the rest.")
                   .arg(record.oldRoot);
    if (kept.isEmpty())
        return ToolText::tr(
                   "What the move had put into '%1' was removed; the application data root '%2' was not changed.")
            .arg(record.newRoot, record.oldRoot);
    return ToolText::tr(
               "What the move had put into '%1' could not all be removed: %2. The application data root '%3' was not "
               "changed; the next start of BrivelDataRootMove offers to remove the rest.")
        .arg(record.newRoot, quotedNames(kept), record.oldRoot);
}

// A failed rewrite step's refusal: which documents could not be rewritten, and why.
QString stepRefusal(const QString& failed, const UnwrittenDocuments& unwritten)
{
    if (unwritten.isEmpty())
        return failed;
    return failed + QStringLiteral(": ") + unwrittenDocumentsText(unwritten);
}

// What the steps passed over, counted for the result.
QString countsNote(int passedOver, int links)
{
    QStringList parts;
    if (passedOver > 0)
        parts << ToolText::tr("%1 documents could not be read and were left as they were; they still name the old "
                              "application data root.")
                     .arg(passedOver);
    if (links > 0)
        parts << ToolText::tr("%1 symbolic links still point into the old application data root.").arg(links);
    if (parts.isEmpty())
        return QString();
    parts << ToolText::tr("Each one is listed in the log.");
    return QStringLiteral("\n\n") + parts.join(QLatin1Char(' '));
}

// What the removal kept of the moved items, each by where it lies in the old root now.
struct KeptOfMoved {
    QStringList changed;    // changed since the move checked it, and unlike its copy
    QStringList unchecked;  // could not be compared with its copy
    QStringList holding;    // the old root's entries that hold either
};

KeptOfMoved keptOfMoved(const QList<OriginalsJudge::Kept>& kept, const OldRootEntries& left)
{
    KeptOfMoved found;
    for (const OriginalsJudge::Kept& entry : kept) {
        const int at = left.movedItems.indexOf(entry.item);
        if (at < 0)
            continue;  // gone since, or never the move's: named as never moved, if there
        const QString where = left.moved.at(at);
        // Named as the user knows it, not by the name its removal set it aside under.
        (entry.checked ? found.changed : found.unchecked)
            << (entry.relative.isEmpty() ? entry.item : entry.item + QLatin1Char('/') + entry.relative);
        if (!found.holding.contains(where))
            found.holding << where;
    }
    return found;
}

// The result of step 4 from what the old root still holds: the moved items left over may go (their
// copies are in the new root) unless they hold what the removal kept, which is named; the items
// never moved must stay; only an old root with nothing but moved leftovers may be removed by hand as
// a whole.
MoveOutcome removalOutcome(const OldRootEntries& left, const KeptOfMoved& kept, const QString& oldRoot,
                           const QString& counts)
{
    const QString moved = ToolText::tr(
        "The application data root was moved successfully. Changes will take effect on the next startup of Brivel");
    QStringList deletable = left.moved;
    for (const QString& holding : kept.holding)
        deletable.removeAll(holding);
    QString leftovers =
        deletable.isEmpty()
            ? QString()
            : QStringLiteral(". ") +
                  ToolText::tr("These items of it were moved and may be deleted, their copies are in the new "
                               "application data root: %1. The next start of BrivelDataRootMove offers to remove them")
                      .arg(quotedNames(deletable));
    // Where what was kept stands now: the moved item, or what its removal set it aside as.
    QStringList holding;
    for (const QString& name : kept.holding)
        holding << QDir(oldRoot).absoluteFilePath(name);
    if (!kept.changed.isEmpty())
        leftovers += QStringLiteral(". ") +
                     ToolText::tr("These parts of the moved items changed after the move had checked them and were "
                                  "kept, as their copies in the new application data root differ: %1. They now lie "
                                  "in %2; check them before you delete %2")
                         .arg(firstFew(kept.changed), quotedNames(holding));
    if (!kept.unchecked.isEmpty())
        leftovers += QStringLiteral(". ") +
                     ToolText::tr("These parts of the moved items could not be checked against their copies and were "
                                  "kept: %1. They now lie in %2; check them before you delete %2")
                         .arg(firstFew(kept.unchecked), quotedNames(holding));
    // An old root that holds something kept is never called one to remove by hand.
    if (left.neverMoved.isEmpty() && !left.moved.isEmpty() && kept.holding.isEmpty())
        return {MoveOutcome::Warning,
                ToolText::tr(
                    "The application data root was moved successfully. Changes will take effect on the next startup "
                    "of Brivel. Note that BrivelDataRootMove could not remove the old application data root '%1'. "
                    "Probably some files are still in use. Please, remove the old data root manually when all the "
                    "files are released")
                        .arg(oldRoot) +
                    leftovers + counts,
                true};
    if (left.neverMoved.isEmpty() && !left.moved.isEmpty())
        return {MoveOutcome::Warning,
                moved + QStringLiteral(". ") +
                    ToolText::tr("BrivelDataRootMove kept part of the old application data root '%1'").arg(oldRoot) +
                    leftovers + counts,
                true};
    if (!left.neverMoved.isEmpty())
        return {MoveOutcome::Warning,
                moved + QStringLiteral(". ") +
                    ToolText::tr(
                        "The old application data root '%1' still holds %2 items that were not moved: %3. Move them "
                        "to the new application data root or keep them before you delete the old one")
                        .arg(oldRoot, QString::number(left.neverMoved.size()), quotedNames(left.neverMoved)) +
                    leftovers + counts,
                true};
    return {MoveOutcome::Information, moved + counts, true};
}

// Step 4 of a move or the finishing of a stopped one: once both roots hold the moved items as the
// move left them (a move checks them just before the settings name the new root, a finish here),
// the old root's moved items go, each judged just before it goes, and the record with them once
// none is left.
MoveOutcome removeMovedItems(const MoveRecord& record, MoveProgress& progress, const FileHandlerMaker& makeHandler,
                             const QString& recordPath, const QString& counts, bool checked)
{
    const QString prints = documentPrintsPath(recordPath);
    const QStringList differing =
        checked ? QStringList() : placedDifferences(record, enteredFoldersPath(recordPath), prints);
    if (!differing.isEmpty())
        return {MoveOutcome::Warning,
                ToolText::tr("The settings name the new application data root '%1', but BrivelDataRootMove removed "
                             "nothing from the old application data root '%2': %3 are not as the move left them. Check "
                             "them before Brivel starts; the next start of BrivelDataRootMove offers to finish the "
                             "move again")
                        .arg(record.newRoot, record.oldRoot, differing.join(QStringLiteral(", "))) +
                    counts,
                false};
    // Whatever changed since the move checked it, even after Finish's check above, is judged again
    // by the removal, item by item.
    OriginalsJudge judge(record, enteredFoldersPath(recordPath), true, prints);
    const FileHandlerMaker judged = [&makeHandler, &judge] {
        std::unique_ptr<DRMFileHandler> handler = makeHandler ? makeHandler() : std::make_unique<DRMFileHandler>();
        handler->setRemovalJudge(&judge);
        return handler;
    };
    removeOldDataRoot(record.oldRoot, record.newRoot, oldRootEntries(record).moved, progress, nullptr, judged);
    const OldRootEntries left = oldRootEntries(record);
    if (left.moved.isEmpty() && !removeMoveRecord(recordPath))
        toolLog(ZvCore::BasicQtLogger::Warning, QStringLiteral("Cannot remove the move record '%1'").arg(recordPath));
    return removalOutcome(left, keptOfMoved(judge.kept(), left), record.oldRoot, counts);
}

QString stageText(MoveStage stage)
{
    switch (stage) {
    case MoveStage::Copying:
        return ToolText::tr("copying the data root");
    case MoveStage::UpdatingTickets:
        return ToolText::tr("updating job tickets");
    case MoveStage::UpdatingFlows:
        return ToolText::tr("updating flows");
    case MoveStage::SwitchingSettings:
        return ToolText::tr("switching the settings to the new application data root");
    case MoveStage::RemovingOldRoot:
        break;
    }
    return ToolText::tr("removing the old data root");
}

QString storeFailure(const QSettings& store)
{
    return ToolText::tr("Failed to save settings file '%1'").arg(store.fileName());
}

// Which of the move's roots the settings store names.
enum class StoreNames { NewRoot, OldRoot, Other };

StoreNames storeNames(const MoveRecord& record, const QString& storedFolder)
{
    const QString stored = QDir::cleanPath(storedFolder);
    if (stored == record.newRoot + QStringLiteral("/settings"))
        return StoreNames::NewRoot;
    if (QDir::cleanPath(QFileInfo(stored).absolutePath()) == record.oldRoot)
        return StoreNames::OldRoot;
    return StoreNames::Other;
}

// Why nothing is done about a stopped move: what the store names does not fit where it stopped.
QString mismatchText(const MoveRecord& record, const QString& storedFolder)
{
    if (storedFolder.isEmpty())
        return ToolText::tr("The settings name no settings folder.");
    switch (storeNames(record, storedFolder)) {
    case StoreNames::NewRoot:
        return ToolText::tr("The settings name the new application data root ('%1'), but the move had not switched "
                            "them yet.")
            .arg(storedFolder);
    case StoreNames::OldRoot:
        return ToolText::tr("The settings still name the old application data root ('%1'), but the move had already "
                            "switched them to the new one.")
            .arg(storedFolder);
    case StoreNames::Other:
        break;
    }
    return ToolText::tr("The settings name '%1', which lies in neither folder.").arg(storedFolder);
}

// What the action would do, for the question the tool asks.
QString actionText(const MoveRecord& record, StoppedMoveAction action, const QString& storedFolder)
{
    switch (action) {
    case StoppedMoveAction::Finish:
        return ToolText::tr("The settings already name the new application data root. Finish the move by removing "
                            "what is left of the moved folders in '%1'?")
            .arg(record.oldRoot);
    case StoppedMoveAction::Undo:
        return ToolText::tr("The settings still name the old application data root. Undo the move by removing what "
                            "it put into '%1'?")
            .arg(record.newRoot);
    case StoppedMoveAction::None:
        break;
    }
    return mismatchText(record, storedFolder) + QLatin1Char(' ') +
           ToolText::tr("BrivelDataRootMove removes nothing; check both folders. The record of that move is "
                        "discarded.");
}

}  // namespace

DataRootMove::DataRootMove(const QString& oldRoot, const QString& newRoot, MoveProgress& progress,
                           const QString& recordPath)
    : oldRoot_(oldRoot), newRoot_(newRoot), progress_(progress), recordPath_(recordPath)
{
}

QString DataRootMove::takenNamesRefusal() const
{
    QStringList taken;
    const QDir root(newRoot_);
    for (const QString& name : namesToCopy(oldRoot_)) {
        if (inspect(root.absoluteFilePath(name)).exists())
            taken << name;
    }
    if (taken.isEmpty())
        return QString();
    return ToolText::tr(
               "Failed to copy data root: the new application data root '%1' already holds %2, which the copy would "
               "replace. Nothing was copied")
        .arg(newRoot_, quotedNames(taken));
}

MoveOutcome DataRootMove::run(QSettings& store, const QString& storedFolder, const ProcessCheck& processCheck)
{
    QString taken = takenNamesRefusal();
    if (taken.isEmpty())
        taken = storeRefusal(store);
    if (!taken.isEmpty())
        return failed(taken);
    record_ = MoveRecord();
    prints_.clear();
    // Notes of an earlier move's removal name none of this one's folders.
    QFile::remove(enteredFoldersPath(recordPath_));
    QFile::remove(documentPrintsPath(recordPath_));
    // Whatever the move lends to an item is in the record on disk before the item's mode changes.
    MoveLends lends(record_, recordPath_);
    const PosixCopy::LendBookInUse lendsKept(lends);
    record_.oldRoot = oldRoot_;
    record_.newRoot = newRoot_;
    record_.stagingPrefix = kStagingPrefix +
                            QString::fromStdString(PosixIO::RandomHiddenName(std::string(), kStagingTagLength)) +
                            QLatin1Char('-');
    // Whatever of an original is dated from here on may have been written after it was copied.
    record_.copyBegan = fileClockTick();
    const QString cannotRecord = ToolText::tr("Cannot keep the record of the move in '%1'").arg(recordPath_);
    if (!record(MoveStage::Copying))
        return failed(cannotRecord);
    QString refusal = copy();
    if (!refusal.isEmpty())
        return failed(refusal);
    refusal = place();
    if (!refusal.isEmpty())
        return failed(refusal);

    if (!record(MoveStage::UpdatingTickets))
        return failed(cannotRecord);
    UnwrittenDocuments unwritten;
    if (!updateJobTickets(oldRoot_, newRoot_, progress_, &passedOver_, &unwritten, &prints_))
        return failed(stepRefusal(ToolText::tr("Failed to update job tickets"), unwritten));
    if (!record(MoveStage::UpdatingFlows))
        return failed(cannotRecord);
    if (!updateFlows(oldRoot_, newRoot_, progress_, &passedOver_, &unwritten, &prints_))
        return failed(stepRefusal(ToolText::tr("Failed to update flows"), unwritten));

    // A product started during the copy may have written into the old root meanwhile.
    refusal = MoveChecks::productProcessRefusal(processCheck);
    if (!refusal.isEmpty())
        return failed(refusal);
    refusal = syncAndCheckRoots();
    if (!refusal.isEmpty())
        return failed(refusal);
    if (!record(MoveStage::SwitchingSettings))
        return failed(cannotRecord);
    refusal = updateSettings();
    if (!refusal.isEmpty())
        return failed(refusal);
    // What the documents were as copied is on disk before anything may remove their originals.
    if (!record(MoveStage::SwitchingSettings) || !writeDocumentPrints(documentPrintsPath(recordPath_), prints_))
        return failed(cannotRecord);
    refusal = switchStore(store, storedFolder);
    if (!refusal.isEmpty())
        return failed(refusal);
    return removeOldRoot();
}

bool DataRootMove::record(MoveStage stage)
{
    record_.stage = stage;
    if (!writeMoveRecord(recordPath_, record_))
        return false;
    recorded_ = true;
    return true;
}

QString DataRootMove::copy()
{
    // Built under hidden names of their own beside where they go, so that giving each its name is
    // a rename within one folder.
    const bool copied = copyDataRoot(oldRoot_, newRoot_, progress_, &copyReport_, record_.stagingPrefix, makeHandler_);
    for (const QString& link : copyReport_.linksIntoOldRoot)
        toolLog(ZvCore::BasicQtLogger::Warning,
                QStringLiteral("Symbolic link '%1' points into the old application data root; it was copied as it is")
                    .arg(newRoot_ + link.mid(oldRoot_.size())));
    if (copied)
        return QString();
    if (copyReport_.error.isEmpty())
        return ToolText::tr("Failed to copy data root");
    // The copy is built under working names of the move's own; the user knows the folder by its name
    // in the new root, whether the error names it by its path or by its name alone.
    const QString root = newRoot_ + QLatin1Char('/');
    QString error = copyReport_.error;
    for (const QString& working : {kCopyInProgressPrefix + record_.stagingPrefix, record_.stagingPrefix}) {
        error.replace(root + working, root);
        error.replace(working, root);
    }
    return ToolText::tr("Failed to copy data root: %1").arg(error);
}

QString DataRootMove::place()
{
    const QDir root(newRoot_);
    for (const QString& name : copyReport_.copied) {
        const QString staged = root.absoluteFilePath(record_.stagingPrefix + name);
        const QString source = QDir(oldRoot_).absoluteFilePath(name);
        PlacedItem placed;
        placed.name = name;
        if (!takeIdentities(placed, staged, source))
            return ToolText::tr("Failed to copy data root: %1")
                .arg(ToolText::tr("'%1' is missing").arg(inspect(staged).exists() ? source : staged));
        record_.placed.append(placed);
    }
    // Recorded before any of them moves, so that a kill in between still finds each one.
    if (!record(MoveStage::Copying))
        return ToolText::tr("Cannot keep the record of the move in '%1'").arg(recordPath_);
    for (const QString& name : copyReport_.copied) {
        int error = 0;
        const QString target = root.absoluteFilePath(name);
        if (!Talmero::FileSupport::renameNoReplace(root.absoluteFilePath(record_.stagingPrefix + name), target, error))
            return ToolText::tr("Failed to copy data root: %1")
                .arg(error == EEXIST ? ToolText::tr("'%1' already exists").arg(target)
                                     : ToolText::tr("cannot give the copy the name '%1': %2")
                                           .arg(target, Talmero::FileSupport::errorText(error)));
    }
    return QString();
}

QString DataRootMove::syncAndCheckRoots()
{
    // The settings name the new root only once everything of it is on disk. Both roots are checked
    // while the disk catches up, and the removal relies on that check: nothing of the move changes
    // either root in between.
    HeldAndCopied found;
    bool synced = false;
    sideBySide([this, &found] { found = takeFigures(record_); },
               [this, &synced] { synced = syncFileSystemOf(newRoot_); });
    if (!synced)
        return ToolText::tr("Failed to write the new application data root '%1' to disk").arg(newRoot_);
    return figuresRefusal(found.copiesChanged, found.originalsChanged);
}

QString DataRootMove::updateSettings()
{
    const QString settingsFile = settingsFileOf(newRoot_);
    DocumentPrint print;
    if (takeDocumentPrint(AT_FDCWD, QFile::encodeName(settingsFile).constData(), print))
        prints_[QFile::encodeName(QDir(newRoot_).relativeFilePath(settingsFile)).toStdString()] = print;
    ZvCore::SaveFailure why;
    const QString refusal =
        settingsFileRefusal(updateSettingsFile(settingsFile, oldRoot_, newRoot_, &why), settingsFile, why);
    if (!refusal.isEmpty())
        return refusal;
    // Its copy holds other bytes now: the removal checks it against these.
    return figuresRefusal(retakeHeldFigures(record_, kSettingsItem), QStringList());
}

QString DataRootMove::figuresRefusal(const QStringList& copies, const QStringList& originals) const
{
    // Each side that changed, named where it changed.
    QStringList changed;
    if (!originals.isEmpty())
        changed << ToolText::tr("The originals of %1 in the old application data root '%2' changed during the move")
                       .arg(quotedNames(originals), oldRoot_);
    if (!copies.isEmpty())
        changed << ToolText::tr("The copies of %1 in the new application data root '%2' changed during the move")
                       .arg(quotedNames(copies), newRoot_);
    return changed.join(QStringLiteral(". "));
}

QString DataRootMove::switchStore(QSettings& store, const QString& storedFolder)
{
    // Through the atomic writer, so that the store keeps its owner, group, ACLs and attributes.
    const QString storeFolder = QFileInfo(store.fileName()).absolutePath();
    if (writeStoreValue(store, kSettingsFolderKey, newRoot_ + QStringLiteral("/settings")) && syncFolder(storeFolder))
        return QString();
    // A store that may name the new root would send the next start there after the new root is gone.
    writeStoreValue(store, kSettingsFolderKey, storedFolder);
    return storeFailure(store);
}

QString DataRootMove::storeRefusal(const QSettings& store)
{
    return mayWriteStore(store) ? QString() : storeFailure(store);
}

MoveOutcome DataRootMove::failed(const QString& refusal)
{
    if (!recorded_)
        return {MoveOutcome::Critical, refusal, false};
    const QStringList kept = removePlaced(record_);
    // Only a lend whose give-back failed is still noted here.
    const LendsGivenBack lends = giveBackLends(record_);
    if (kept.isEmpty() && !removeMoveRecord(recordPath_))
        toolLog(ZvCore::BasicQtLogger::Warning, QStringLiteral("Cannot remove the move record '%1'").arg(recordPath_));
    return {MoveOutcome::Critical, refusal + QStringLiteral("\n\n") + cleanupNote(record_, kept, lends), false};
}

MoveOutcome DataRootMove::removeOldRoot()
{
    if (!record(MoveStage::RemovingOldRoot))
        toolLog(ZvCore::BasicQtLogger::Warning,
                QStringLiteral("Cannot record the removal of the old root in '%1'").arg(recordPath_));
    return removeMovedItems(record_, progress_, makeHandler_, recordPath_,
                            countsNote(passedOver_.size(), copyReport_.linksIntoOldRoot.size()), true);
}

StoppedMoveAction actionFor(const MoveRecord& record, const QString& storedFolder)
{
    const StoreNames names = storeNames(record, storedFolder);
    const bool namesNew = names == StoreNames::NewRoot;
    const bool namesOld = names == StoreNames::OldRoot;
    // The store is switched only once the new root is complete, and nothing of the old root goes
    // before that: any other pairing means someone changed things since, and nothing is removed.
    if (namesNew && record.stage >= MoveStage::SwitchingSettings)
        return StoppedMoveAction::Finish;
    if (namesOld && record.stage <= MoveStage::SwitchingSettings)
        return StoppedMoveAction::Undo;
    return StoppedMoveAction::None;
}

QString describeStoppedMove(const MoveRecord& record, StoppedMoveAction action, const QString& storedFolder)
{
    return ToolText::tr("The last move of the application data root from '%1' to '%2' stopped while %3.")
               .arg(record.oldRoot, record.newRoot, stageText(record.stage)) +
           QLatin1Char(' ') + actionText(record, action, storedFolder);
}

MoveOutcome resolveStoppedMove(const MoveRecord& record, StoppedMoveAction action, MoveProgress& progress,
                               const QString& recordPath, const QString& storedFolder)
{
    MoveOutcome outcome;
    // What a kill left lent goes back first; lends of this run are noted in the record as well.
    MoveRecord current = record;
    const LendsGivenBack lends = giveBackLends(current);
    MoveLends lendBook(current, recordPath);
    const PosixCopy::LendBookInUse lendsKept(lendBook);
    switch (action) {
    case StoppedMoveAction::Finish: {
        removePlaced(record, false);
        // The record goes only once the old root holds nothing of the move.
        outcome = removeMovedItems(current, progress, FileHandlerMaker(), recordPath, QString(), false);
        // What the removal took away needs no word.
        LendsGivenBack left = lends;
        left.givenBack.erase(std::remove_if(left.givenBack.begin(), left.givenBack.end(),
                                            [](const QString& path) { return !inspect(path).exists(); }),
                             left.givenBack.end());
        if (!left.isEmpty())
            outcome.text += QStringLiteral("\n\n") + lendsNote(left);
        return outcome;
    }
    case StoppedMoveAction::Undo: {
        const QStringList kept = removePlaced(record);
        outcome = {kept.isEmpty() ? MoveOutcome::Information : MoveOutcome::Critical,
                   ToolText::tr("The last move was undone.") + QLatin1Char(' ') + cleanupNote(record, kept, lends),
                   false};
        if (!kept.isEmpty())
            return outcome;
        break;
    }
    case StoppedMoveAction::None:
        outcome = {MoveOutcome::Warning, describeStoppedMove(record, action, storedFolder), false};
        // The record goes now: what was lent goes back with it, and is named.
        if (!lends.isEmpty())
            outcome.text += QStringLiteral("\n\n") + lendsNote(lends);
        break;
    }
    if (!removeMoveRecord(recordPath))
        toolLog(ZvCore::BasicQtLogger::Warning, QStringLiteral("Cannot remove the move record '%1'").arg(recordPath));
    return outcome;
}
