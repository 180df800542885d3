// Declares what the move knows of the items it copied: their figures, the checks that both roots
// still hold them as the move left them, and which entries of the old root are the move's.
#pragma once

#include <QString>
#include <QStringList>

#include "MoveRecord.h"
#include "compat/posix/CopyJudgement.h"

// A time on the file system's clock that divides what is written before the call from what is
// written after it (see PosixCopy::FileClockTick), as the move's record keeps it.
inline FileTime fileClockTick()
{
    return PosixCopy::FileClockTick();
}

// What the move finds of its copies and their originals just before the settings name the new root.
struct HeldAndCopied {
    QStringList copiesChanged;  // copies that are not the ones placed or lack files their originals hold
    // Originals replaced (by name), or the entries of them changed since the copy began (by path),
    // folders included
    QStringList originalsChanged;
};

// Takes the figures of every placed copy (once its documents are rewritten) and of its original,
// walked side by side, into the record, and says which of them the move cannot rely on. Late
// files of an original are allowed only where they are dated ahead of the clock: nothing wrote
// them since the copy began. A folder the kernel dated since then (an entry renamed in or out, a
// mode changed) is a change as a file is: the reference time is the copy's beginning alone.
HeldAndCopied takeFigures(MoveRecord& record);

// Takes again what the copy of `name` holds once something of the move rewrote a file in it. The
// name of that copy when it is no longer the one placed or holds another number of files.
QStringList retakeHeldFigures(MoveRecord& record, const QString& name);

// The placed items that are not as the move left them, each as "'name' in 'root'": in the new
// root, a copy gone, replaced, hidden or holding less than it did; in the old root, an item still
// under its name (or set aside) that holds anything its removal would keep: not the one copied, or
// changed since the move checked it and unlike its copy, or not to be checked. Empty when finishing
// the move can remove the old root's copied items without losing anything; what a removal does
// itself leaves each original either unchanged or equal to its copy.
// `entered` names the notes of the folders a removal entered, `prints` the documents' prints (see
// OriginalsJudge).
QStringList placedDifferences(const MoveRecord& record, const QString& entered = QString(),
                              const QString& prints = QString());

// What the old root holds, by name: the move's items (those copied, still under their names, and
// what a removal of them set aside under a hidden name) and everything else, which was never moved.
struct OldRootEntries {
    QStringList moved;
    QStringList movedItems;  // the placed item each moved entry is, by its name
    QStringList neverMoved;
};
OldRootEntries oldRootEntries(const MoveRecord& record);
