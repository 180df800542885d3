// Declares what the move knows of the items it copied: their figures, the check that both roots
// still hold them as the move left them, and which entries of the old root are the move's.
#pragma once

#include <QString>
#include <QStringList>

#include "MoveRecord.h"

// The figures of the item at `path`, walked without following links or leaving its file system;
// a folder that cannot be read adds nothing, so two walks of the same tree agree.
ItemFigures figuresOf(const QString& path);

// The figures of two items, walked side by side; `second` is skipped (zeros) when `withSecond` is false.
struct FiguresPair {
    ItemFigures first;
    ItemFigures second;
};
FiguresPair figuresOfBoth(const QString& first, const QString& second, bool withSecond = true);

// Takes again what each placed copy holds, once its documents are rewritten (which changes their
// sizes but not their number). The names of the copies that are no longer the ones placed or hold
// another number of files: the move cannot rely on them.
QStringList retakeHeldFigures(MoveRecord& record);

// The placed items that are not as the move left them, each as "'name' in 'root'": in the new
// root, a copy gone, replaced, hidden or holding less than it did; in the old root, an item still
// under its name that is not the one copied or holds more than was copied. Empty when finishing
// the move can remove the old root's copied items without losing anything.
QStringList placedDifferences(const MoveRecord& record);

// What the old root holds, by name: the move's items (those copied, still under their names, and
// what a removal of them set aside under a hidden name) and everything else, which was never moved.
struct OldRootEntries {
    QStringList moved;
    QStringList neverMoved;
};
OldRootEntries oldRootEntries(const MoveRecord& record);
