// Declares the move of a data root once the user chose the new one and the data service let go of
// it, and the finishing or undoing of a move that stopped before its end. No window is shown here:
// progress goes through a MoveProgress and the outcome comes back as text for the tool to show.
#pragma once

#include <QString>
#include <QStringList>

#include "MoveRecord.h"
#include "MoveSteps.h"
#include "RunningProcesses.h"

class MoveProgress;
class QSettings;

// What to tell the user at the end, and whether the data root now is the new one.
struct MoveOutcome {
    enum Kind { Information, Warning, Critical };
    Kind kind = Critical;
    QString text;
    bool moved = false;
};

class DataRootMove {
public:
    DataRootMove(const QString& oldRoot, const QString& newRoot, MoveProgress& progress,
                 const QString& recordPath = moveRecordPath());

    // The refusal when the new root already holds an item under a name the copy would take; empty
    // when every name is free.
    QString takenNamesRefusal() const;
    // The refusal when `store` cannot be written at the switch (its file or folder not the user's
    // to write, or immutable): the one the switch would give, found before anything starts.
    static QString storeRefusal(const QSettings& store);

    // Steps 1 to 3, the product-process check again, the settings file and `store`'s
    // "SettingsFolder" (which held `storedFolder`), then step 4. Every stage is recorded before it
    // starts; on a failure before the store names the new root, what the move put into the new root
    // is removed and the record with it.
    MoveOutcome run(QSettings& store, const QString& storedFolder, const ProcessCheck& processCheck);

    // Replaces the file handler of the steps that copy or remove.
    void setFileHandlerMaker(FileHandlerMaker maker) { makeHandler_ = std::move(maker); }

private:
    QString copy();
    QString place();
    bool record(MoveStage stage);
    QString syncAndCheckRoots();
    QString updateSettings();
    // Why the move cannot rely on the copies or the originals named; empty when it can.
    QString figuresRefusal(const QStringList& copies, const QStringList& originals) const;
    QString switchStore(QSettings& store, const QString& storedFolder);
    MoveOutcome failed(const QString& refusal);
    MoveOutcome removeOldRoot();

    QString oldRoot_;
    QString newRoot_;
    MoveProgress& progress_;
    QString recordPath_;
    FileHandlerMaker makeHandler_;
    MoveRecord record_;
    bool recorded_ = false;
    CopyReport copyReport_;
    PassedOver passedOver_;
    DocumentPrints prints_;
};

// What can be done about a move that stopped, judged by what the settings store names.
enum class StoppedMoveAction {
    Finish,  // the store names the new root: what is left of the copied folders in the old root goes
    Undo,    // the store still names the old root: what the move put into the new root goes
    None,    // the store names neither, or the record and the store disagree: nothing is removed
};

StoppedMoveAction actionFor(const MoveRecord& record, const QString& storedFolder);
// Where the move stood, and what the action would do, for the question the tool asks; for None,
// also what the settings store names (`storedFolder`) that does not fit.
QString describeStoppedMove(const MoveRecord& record, StoppedMoveAction action,
                            const QString& storedFolder = QString());
// Carries out the action and removes the record when it succeeded.
MoveOutcome resolveStoppedMove(const MoveRecord& record, StoppedMoveAction action, MoveProgress& progress,
                               const QString& recordPath = moveRecordPath(), const QString& storedFolder = QString());
