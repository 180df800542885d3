// Implements the figures of a copied item and the checks of both roots against the move record.
#include "PlacedItems.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <limits>
#include <unordered_map>

#include <QDir>
#include <QFile>
#include <QVector>

#include "OriginalsJudge.h"
#include "SideBySide.h"
#include "fileops/FileHandlerSupport.h"

namespace {

using Talmero::FileSupport::inspect;
using Talmero::FileSupport::Item;

// The name the file handler gives an item it is removing.
const QString kSetAsidePrefix = QStringLiteral(".~#~_del_");
// Every entry, hidden ones included.
constexpr QDir::Filters kAnyEntry = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
// Folders the walk keeps open at once; deeper ones are reached again by path.
constexpr int kOpenFolders = 16;
constexpr FileTime kNanosecondsPerSecond = 1000000000;

// The status-change time a give-back of the move left each file with, by device and inode.
struct FileKey {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileKey& other) const { return device == other.device && inode == other.inode; }
};
struct FileKeyHash {
    size_t operator()(const FileKey& key) const { return std::hash<uint64_t>()(key.inode * 31 + key.device); }
};
using GivenBackTimes = std::unordered_map<FileKey, FileTime, FileKeyHash>;

// What one walk finds: the figures, the earliest date among the late entries and the entries the
// kernel dated since (by the time only it sets), by path.
struct Walk {
    ItemFigures figures;
    FileTime since = 0;
    FileTime earliestLate = std::numeric_limits<FileTime>::max();
    const GivenBackTimes* givenBack = nullptr;  // when given, items the move lent access to
    QStringList changed;
};

// The walk's callback has no argument of its own.
thread_local Walk* walking = nullptr;

FileTime fileTimeOf(const timespec& time)
{
    return FileTime(time.tv_sec) * kNanosecondsPerSecond + time.tv_nsec;
}

// Files are dated by the kernel's coarse clock, or by the precise one where the file system keeps
// fine-grained times for files whose times were looked at lately: never later than the precise
// clock, never earlier than the coarse one.
FileTime clockNow(clockid_t clock)
{
    timespec now{};
    ::clock_gettime(clock, &now);
    return fileTimeOf(now);
}

bool datedByGiveBack(const struct stat& status, FileTime changed)
{
    if (walking->givenBack == nullptr)
        return false;
    const auto found = walking->givenBack->find(FileKey{uint64_t(status.st_dev), uint64_t(status.st_ino)});
    return found != walking->givenBack->end() && found->second == changed;
}

// A folder that got or lost an entry, was renamed into the item, or changed its mode or owner: the
// kernel dates it, not the older files a rename brings along.
void noteChangedFolder(const char* path, const struct stat& status)
{
    const FileTime changed = fileTimeOf(status.st_ctim);
    if (walking->givenBack == nullptr || changed < walking->since || datedByGiveBack(status, changed))
        return;
    walking->earliestLate = std::min(walking->earliestLate, changed);
    walking->changed << QFile::decodeName(path);
}

int countEntry(const char* path, const struct stat* status, int kind, struct FTW*)
{
    if (kind == FTW_D || kind == FTW_DNR || kind == FTW_DP) {
        noteChangedFolder(path, *status);
        return 0;
    }
    ++walking->figures.files;
    if (kind == FTW_NS)
        return 0;
    if (kind == FTW_F && S_ISREG(status->st_mode))
        walking->figures.bytes += uint64_t(status->st_size);
    const FileTime modified = fileTimeOf(status->st_mtim);
    if (modified >= walking->since) {
        ++walking->figures.late;
        walking->earliestLate = std::min(walking->earliestLate, modified);
    }
    // The kernel alone sets the status-change time: times put back, a size kept or a file dated
    // ahead hide nothing from it. The copy's lend of access to a file its owner may not read sets
    // it too, so a file still dated by its give-back has only the modification time to tell.
    const FileTime changed = fileTimeOf(status->st_ctim);
    if (changed >= walking->since && !datedByGiveBack(*status, changed)) {
        walking->earliestLate = std::min(walking->earliestLate, changed);
        if (walking->givenBack != nullptr)
            walking->changed << QFile::decodeName(path);
    }
    return 0;
}

// The item at `path`, walked without following links or leaving its file system; a folder that
// cannot be read adds nothing, so two walks of the same tree agree.
Walk walk(const QString& path, FileTime since, const GivenBackTimes* givenBack = nullptr)
{
    Walk found;
    found.since = since;
    found.givenBack = givenBack;
    walking = &found;
    ::nftw(QFile::encodeName(path).constData(), countEntry, kOpenFolders, FTW_PHYS | FTW_MOUNT);
    walking = nullptr;
    return found;
}

ItemFigures figuresOf(const QString& path, FileTime since)
{
    return walk(path, since).figures;
}

// The deepest of the paths: a folder that holds another one named says less than it.
QStringList deepest(QStringList paths)
{
    paths.sort();
    QStringList kept;
    for (int i = 0; i < paths.size(); ++i) {
        if (i + 1 < paths.size() && paths.at(i + 1).startsWith(paths.at(i) + QLatin1Char('/')))
            continue;
        kept << paths.at(i);
    }
    return kept;
}

// An original's figures, and the entries of it written since the copy began, by their paths below
// `root` (none when nothing was): a late entry dated before the walk ended was written by someone,
// one dated after it was dated ahead.
QStringList writtenSince(const QString& root, const QString& name, FileTime since, const GivenBackTimes& givenBack,
                         ItemFigures& figures)
{
    const Walk found = walk(QDir(root).absoluteFilePath(name), since, &givenBack);
    figures = found.figures;
    if (found.earliestLate > clockNow(CLOCK_REALTIME))
        return {};
    QStringList changed;
    for (const QString& path : found.changed)
        changed << QDir(root).relativeFilePath(path);
    // Only files dated ahead: the item itself.
    return changed.isEmpty() ? QStringList{name} : deepest(changed);
}

QString inRoot(const QString& name, const QString& root)
{
    return QStringLiteral("'%1' in '%2'").arg(name, root);
}

// The hidden name a removal of the item set it aside under; empty when there is none.
QString setAsideOf(const MoveRecord& record, const PlacedItem& item)
{
    const QDir root(record.oldRoot);
    for (const QString& name : root.entryList({kSetAsidePrefix + QLatin1Char('*')}, kAnyEntry, QDir::Name)) {
        const QString path = root.absoluteFilePath(name);
        if (isRecordedItem(path, sourceIdentity(item)))
            return path;
    }
    return QString();
}

}  // namespace

HeldAndCopied takeFigures(MoveRecord& record)
{
    const QDir newRoot(record.newRoot);
    const QDir oldRoot(record.oldRoot);
    QStringList copies;
    QStringList originals;
    for (const PlacedItem& item : record.placed) {
        copies << newRoot.absoluteFilePath(item.name);
        originals << oldRoot.absoluteFilePath(item.name);
    }
    const int count = copies.size();
    QVector<ItemFigures> held(count);
    QVector<ItemFigures> copied(count);
    QVector<QStringList> written(count);
    GivenBackTimes givenBack;
    for (const GivenBackFile& file : record.givenBack)
        givenBack[FileKey{file.device, file.inode}] = file.changed;
    sideBySide(
        [&] {
            for (int i = 0; i < count; ++i)
                held[i] = figuresOf(copies.at(i), record.copyBegan);
        },
        [&] {
            for (int i = 0; i < count; ++i)
                written[i] =
                    writtenSince(record.oldRoot, record.placed.at(i).name, record.copyBegan, givenBack, copied[i]);
        });
    HeldAndCopied found;
    for (int i = 0; i < count; ++i) {
        PlacedItem& item = record.placed[i];
        item.held = held[i];
        item.copied = copied[i];
        // A copy lacks nothing its original holds; the rewritten documents changed only sizes.
        if (!isRecordedItem(copies.at(i), copyIdentity(item)) || item.held.files < item.copied.files)
            found.copiesChanged << item.name;
        const Item original = inspect(originals.at(i));
        if (!original.missing() && !isRecordedItem(originals.at(i), sourceIdentity(item)))
            found.originalsChanged << item.name;
        else if (!original.missing())
            found.originalsChanged << written[i];
    }
    return found;
}

QStringList retakeHeldFigures(MoveRecord& record, const QString& name)
{
    const QDir newRoot(record.newRoot);
    for (PlacedItem& item : record.placed) {
        if (item.name != name)
            continue;
        const QString copy = newRoot.absoluteFilePath(item.name);
        const ItemFigures held = figuresOf(copy, record.copyBegan);
        const bool same = isRecordedItem(copy, copyIdentity(item)) && held.files == item.held.files;
        item.held = held;
        if (!same)
            return {item.name};
    }
    return {};
}

QStringList placedDifferences(const MoveRecord& record, const QString& entered, const QString& prints)
{
    QStringList differing;
    const QDir newRoot(record.newRoot);
    const QDir oldRoot(record.oldRoot);
    // The originals are judged as their removal judges them, each item just before it goes.
    OriginalsJudge judge(record, entered, false, prints);
    for (const PlacedItem& item : record.placed) {
        // The copy: the one placed (a mount or a folder made since has another identity), holding
        // at least what it held; the product may have added to it since.
        const QString copy = newRoot.absoluteFilePath(item.name);
        // The original under its name, or set aside under a hidden one where its removal began.
        QString source = oldRoot.absoluteFilePath(item.name);
        if (inspect(source).missing())
            source = setAsideOf(record, item);
        ItemFigures held;
        bool whole = true;
        // The judge logs what it keeps: on this thread, as everything the tool logs.
        sideBySide([&] { whole = source.isEmpty() || judge.wouldRemoveAll(source); },
                   [&] { held = figuresOf(copy, record.copyBegan); });
        if (!isRecordedItem(copy, copyIdentity(item)) || held.files < item.held.files || held.bytes < item.held.bytes)
            differing << inRoot(item.name, record.newRoot);
        // The original, whole or partly removed: nothing in it that neither stayed as the move
        // checked it nor equals its copy.
        if (!whole)
            differing << inRoot(item.name, record.oldRoot);
    }
    return differing;
}

OldRootEntries oldRootEntries(const MoveRecord& record)
{
    OldRootEntries entries;
    const QDir root(record.oldRoot);
    for (const QString& name : root.entryList(kAnyEntry, QDir::Name)) {
        const Item found = inspect(root.absoluteFilePath(name));
        bool moved = false;
        for (const PlacedItem& item : record.placed) {
            // A removal renames a folder before it empties it: the name changes, the identity stays.
            if (!moved && found.exists() && (name == item.name || name.startsWith(kSetAsidePrefix)) &&
                isRecordedItem(root.absoluteFilePath(name), sourceIdentity(item))) {
                moved = true;
                entries.movedItems << item.name;
            }
        }
        (moved ? entries.moved : entries.neverMoved) << name;
    }
    return entries;
}
