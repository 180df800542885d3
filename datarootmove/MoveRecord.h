// Declares the record of a move in progress: a small file, synced at every stage, from which the
// next start of the tool learns where a move it did not see end had stopped.
#pragma once

#include <QList>
#include <QString>

#include <cstdint>

#include "compat/posix/AccessLend.h"
#include "compat/posix/ItemIdentity.h"

// Where a move stood when its record was last written.
enum class MoveStage : int {
    Copying = 1,
    UpdatingTickets = 2,
    UpdatingFlows = 3,
    SwitchingSettings = 4,
    RemovingOldRoot = 5,
};

// A time on the file system's clock, as files are dated by it: nanoseconds since the epoch.
using FileTime = int64_t;

// What a cheap walk of an item finds again: its files (every entry that is not a folder), the
// bytes of its plain files, and how many of its files are dated at or after the copy began.
struct ItemFigures {
    uint64_t files = 0;
    uint64_t bytes = 0;
    uint64_t late = 0;
};

// An item the move put into the new root, and the item of the old root it copies, each known by
// its identity on disk so that nothing of the same name made by someone else is ever taken for it.
struct PlacedItem {
    QString name;
    uint64_t device = 0;  // the copy in the new root
    uint64_t inode = 0;
    ItemFigures held;           // what the copy holds once its documents are rewritten
    uint64_t sourceDevice = 0;  // the item copied, in the old root
    uint64_t sourceInode = 0;
    ItemFigures copied;  // what it held as its copy was checked; its late files all dated ahead of the clock
    // With the handles, what tells the copy and the original from items made later under their numbers.
    int64_t birth = 0;
    std::string handle;
    int64_t sourceBirth = 0;
    std::string sourceHandle;
};

// A file whose lent access the move gave back, and the status-change time that give-back left it
// with: a later change of the file dates it later.
struct GivenBackFile {
    uint64_t device = 0;
    uint64_t inode = 0;
    FileTime changed = 0;
};

// The form of the record this tool writes. Earlier ones kept identities as device and inode alone.
constexpr int kMoveRecordVersion = 2;

struct MoveRecord {
    int version = kMoveRecordVersion;  // the form it was read in
    QString oldRoot;
    QString newRoot;
    MoveStage stage = MoveStage::Copying;
    // The one reference time of the move: an original the kernel dates at or after it may have
    // changed since it was copied.
    FileTime copyBegan = 0;
    QString stagingPrefix;     // the hidden name prefix the copies are built under in the new root
    QList<PlacedItem> placed;  // the copies given their own names, once known
    // Access lent to an item and not yet known to be given back.
    QList<PosixCopy::Lend> lent;
    QList<GivenBackFile> givenBack;  // the items whose lent access was given back, as it left them
};

// The identities of a placed item's copy and original, as the record keeps them; a record written
// before identities were kept whole gives unknown ones.
PosixCopy::ItemIdentity copyIdentity(const PlacedItem& item);
PosixCopy::ItemIdentity sourceIdentity(const PlacedItem& item);
// Takes both into the item from the copy and the original the paths name; false when either
// cannot be looked at.
bool takeIdentities(PlacedItem& item, const QString& copy, const QString& source);

// How an item found matches the one recorded: the very item; one with its numbers where the record
// (or the file system) keeps nothing more to tell, which only a comparison can vouch for; another.
enum class IdentityMatch { Same, SameNumbers, Other };
IdentityMatch matchIdentity(const PosixCopy::ItemIdentity& recorded, const PosixCopy::ItemIdentity& found);
// Whether the item at `path` (not followed) is the copy the record placed, so that it may be removed
// without a look inside: by its whole identity, or by its numbers only in a record of an earlier form
// (one written now without an identity names no item).
bool isPlacedCopy(const QString& path, const MoveRecord& record, const PlacedItem& item);
// Whether the item at `path` (not followed) is the one recorded, or, where the record keeps nothing
// more, has its numbers.
bool isRecordedItem(const QString& path, const PosixCopy::ItemIdentity& recorded);

enum class RecordState { None, Read, Unreadable };

// The record's place: the product's folder in the user's application support folder.
QString moveRecordPath();
// Replaces the record by `record`; true only once it is on disk.
bool writeMoveRecord(const QString& path, const MoveRecord& record);
// Reads the record; Unreadable when the file is there but is not a record this tool wrote.
RecordState readMoveRecord(const QString& path, MoveRecord& record);
// Removes the record, the notes of the folders its removal entered and the documents' prints; true
// only once the record's removal is on disk (or there was none).
bool removeMoveRecord(const QString& path);
// Where the removal of the record at `path` notes the folders it entered.
QString enteredFoldersPath(const QString& path);

// How every staging prefix begins.
extern const QString kStagingPrefix;
