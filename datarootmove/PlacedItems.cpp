// Implements the figures of a copied item and the checks of both roots against the move record.
#include "PlacedItems.h"

#include <fcntl.h>
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>

#include <QDir>
#include <QFile>
#include <QVector>

#include "LentFolder.h"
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
// Folders a walk keeps open at once on its way down; deeper ones add nothing, on either side.
constexpr int kDeepest = 200;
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
    dev_t device = 0;  // the walked item's file system, which the walk never leaves
};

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

bool datedByGiveBack(const Walk& walk, const struct stat& status, FileTime changed)
{
    if (walk.givenBack == nullptr)
        return false;
    const auto found = walk.givenBack->find(FileKey{uint64_t(status.st_dev), uint64_t(status.st_ino)});
    return found != walk.givenBack->end() && found->second == changed;
}

// A folder that got or lost an entry, was renamed into the item, or changed its mode or owner: the
// kernel dates it, not the older files a rename brings along.
void noteChangedFolder(Walk& walk, const std::string& path, const struct stat& status)
{
    const FileTime changed = fileTimeOf(status.st_ctim);
    if (walk.givenBack == nullptr || changed < walk.since || datedByGiveBack(walk, status, changed))
        return;
    walk.earliestLate = std::min(walk.earliestLate, changed);
    walk.changed << QFile::decodeName(QByteArray::fromStdString(path));
}

// An entry that is no folder; `status` is null where it could not be looked at.
void noteFile(Walk& walk, const std::string& path, const struct stat* status)
{
    ++walk.figures.files;
    if (status == nullptr)
        return;
    if (S_ISREG(status->st_mode))
        walk.figures.bytes += uint64_t(status->st_size);
    const FileTime modified = fileTimeOf(status->st_mtim);
    if (modified >= walk.since) {
        ++walk.figures.late;
        walk.earliestLate = std::min(walk.earliestLate, modified);
    }
    // The kernel alone sets the status-change time: times put back, a size kept or a file dated
    // ahead hide nothing from it. The copy's lend of access to a file its owner may not read sets
    // it too, so a file still dated by its give-back has only the modification time to tell.
    const FileTime changed = fileTimeOf(status->st_ctim);
    if (changed >= walk.since && !datedByGiveBack(walk, *status, changed)) {
        walk.earliestLate = std::min(walk.earliestLate, changed);
        if (walk.givenBack != nullptr)
            walk.changed << QFile::decodeName(QByteArray::fromStdString(path));
    }
}

// The entry `name` of the open folder `parent` at `path`, and everything below it, without following
// links or leaving the walked item's file system; a folder that cannot be read adds nothing, so two
// walks of the same tree agree.
void walkEntry(Walk& walk, int parent, const char* name, std::string& path, int depth)
{
    struct stat status;
    if (::fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        // An entry that cannot be looked at counts; a walked item that is missing holds nothing.
        if (depth > 0)
            noteFile(walk, path, nullptr);
        return;
    }
    if (!S_ISDIR(status.st_mode)) {
        noteFile(walk, path, &status);
        return;
    }
    if (depth > 0 && status.st_dev != walk.device)
        return;
    if (depth == 0)
        walk.device = status.st_dev;
    noteChangedFolder(walk, path, status);
    if (depth >= kDeepest)
        return;
    // A folder its owner may not read or search is lent the access, as the copy lent it.
    const LentFolder folder(parent, name, status);
    if (folder.folder() == nullptr)
        return;
    while (const dirent* entry = ::readdir(folder.folder())) {
        if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, ".."))
            continue;
        const size_t length = path.size();
        path += '/';
        path += entry->d_name;
        walkEntry(walk, ::dirfd(folder.folder()), entry->d_name, path, depth + 1);
        path.resize(length);
    }
}

// The item at `path`, walked as walkEntry walks it.
Walk walk(const QString& path, FileTime since, const GivenBackTimes* givenBack = nullptr)
{
    Walk found;
    found.since = since;
    found.givenBack = givenBack;
    const std::string name = QFile::encodeName(path).toStdString();
    std::string walked = name;
    walkEntry(found, AT_FDCWD, name.c_str(), walked, 0);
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
        const Item original = inspect(originals.at(i));
        const bool originalReplaced = !original.missing() && !isRecordedItem(originals.at(i), sourceIdentity(item));
        if (originalReplaced)
            found.originalsChanged << item.name;
        else if (!original.missing())
            found.originalsChanged << written[i];
        // A copy lacks nothing its original holds; the rewritten documents changed only sizes. Where
        // its original holds more and was written since the copy began, the original is what changed.
        const bool originalChanged = originalReplaced || !written[i].isEmpty();
        if (!isRecordedItem(copies.at(i), copyIdentity(item)) ||
            (item.held.files < item.copied.files && !originalChanged))
            found.copiesChanged << item.name;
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
