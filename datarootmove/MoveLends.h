// Declares how the move keeps the access its copy lends to an original: in the move's record,
// written to disk before the mode changes, so that the tool's own Undo and Finish give back what
// a kill left lent, and say so.
#pragma once

#include <QString>
#include <QStringList>

#include <mutex>

#include "MoveRecord.h"
#include "compat/posix/AccessLend.h"

// The lend book of a move: each lend goes into the record and the record onto the disk before the
// item's mode changes; a lend given back leaves the record again.
class MoveLends : public PosixCopy::LendBook {
public:
    MoveLends(MoveRecord& record, const QString& recordPath) : record_(record), recordPath_(recordPath) {}

    int Lending(const PosixCopy::Lend& lend) override;
    void GivenBack(const PosixCopy::Lend& lend) override;

private:
    std::mutex mutex_;  // a copy on several threads lends from each
    MoveRecord& record_;
    QString recordPath_;
};

// What giving back the lends a record still holds found: the items given back their own mode, and
// those whose mode could not be given back (with the mode that is their own).
struct LendsGivenBack {
    QStringList givenBack;
    QStringList notGivenBack;
    bool isEmpty() const { return givenBack.isEmpty() && notGivenBack.isEmpty(); }
};

// Gives back every lend the record holds and takes them out of it (the record on disk is the
// caller's to write or remove).
LendsGivenBack giveBackLends(MoveRecord& record);
// What the message says about them; empty when nothing was lent.
QString lendsNote(const LendsGivenBack& lends);
