// Implements the figures of a copied item and the checks of both roots against the move record.
#include "PlacedItems.h"

#include <ftw.h>
#include <sys/stat.h>

#include <system_error>
#include <thread>

#include <QDir>
#include <QFile>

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

// The walk's callback has no argument of its own.
thread_local ItemFigures* counting = nullptr;

int countEntry(const char*, const struct stat* status, int kind, struct FTW*)
{
    if (kind == FTW_D || kind == FTW_DNR || kind == FTW_DP)
        return 0;
    ++counting->files;
    if (kind == FTW_F && S_ISREG(status->st_mode))
        counting->bytes += uint64_t(status->st_size);
    return 0;
}

bool sameIdentity(const Item& item, uint64_t device, uint64_t inode)
{
    return item.exists() && uint64_t(item.link.st_dev) == device && uint64_t(item.link.st_ino) == inode;
}

QString inRoot(const QString& name, const QString& root)
{
    return QStringLiteral("'%1' in '%2'").arg(name, root);
}

}  // namespace

ItemFigures figuresOf(const QString& path)
{
    ItemFigures figures;
    counting = &figures;
    ::nftw(QFile::encodeName(path).constData(), countEntry, kOpenFolders, FTW_PHYS | FTW_MOUNT);
    counting = nullptr;
    return figures;
}

FiguresPair figuresOfBoth(const QString& first, const QString& second, bool withSecond)
{
    FiguresPair figures;
    if (!withSecond) {
        figures.first = figuresOf(first);
        return figures;
    }
    // The two walks touch different trees; side by side they take the time of the longer one.
    std::thread other;
    try {
        other = std::thread([&] { figures.second = figuresOf(second); });
    } catch (const std::system_error&) {
        figures.second = figuresOf(second);
    }
    figures.first = figuresOf(first);
    if (other.joinable())
        other.join();
    return figures;
}

QStringList retakeHeldFigures(MoveRecord& record)
{
    QStringList changed;
    const QDir newRoot(record.newRoot);
    for (PlacedItem& item : record.placed) {
        const QString copy = newRoot.absoluteFilePath(item.name);
        const ItemFigures held = figuresOf(copy);
        if (!sameIdentity(inspect(copy), item.device, item.inode) || held.files != item.held.files)
            changed << item.name;
        item.held = held;
    }
    return changed;
}

QStringList placedDifferences(const MoveRecord& record)
{
    QStringList differing;
    const QDir newRoot(record.newRoot);
    const QDir oldRoot(record.oldRoot);
    for (const PlacedItem& item : record.placed) {
        // The copy: the one placed (a mount or a folder made since has another identity), holding
        // at least what it held; the product may have added to it since.
        const QString copy = newRoot.absoluteFilePath(item.name);
        const QString source = oldRoot.absoluteFilePath(item.name);
        const Item original = inspect(source);
        const FiguresPair figures = figuresOfBoth(copy, source, !original.missing());
        const ItemFigures& held = figures.first;
        if (!sameIdentity(inspect(copy), item.device, item.inode) || held.files < item.held.files ||
            held.bytes < item.held.bytes)
            differing << inRoot(item.name, record.newRoot);
        // The original, unless its removal began: nothing in it that the copy lacks.
        if (original.missing())
            continue;
        const ItemFigures& copied = figures.second;
        if (!sameIdentity(original, item.sourceDevice, item.sourceInode) || copied.files > item.copied.files ||
            copied.bytes > item.copied.bytes)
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
            if ((name == item.name || name.startsWith(kSetAsidePrefix)) &&
                sameIdentity(found, item.sourceDevice, item.sourceInode))
                moved = true;
        }
        (moved ? entries.moved : entries.neverMoved) << name;
    }
    return entries;
}
