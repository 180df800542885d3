// Implements the inspection and naming utilities of the file handler: counts, listings, searches,
// sizes, free space, temporary and unique names, path normalisation and byte-count display.
// Walks are breadth-first, enter every folder once and follow a link only back into their tree.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <deque>
#include <memory>
#include <set>
#include <utility>

#include "AppleFiles.h"
#include "compat/macos/FileForksCompat.h"
#include "FileHandler.h"
#include "FileHandlerSupport.h"
#include "compat/macos/FileVolumesCompat.h"

namespace Talmero {

using namespace FileSupport;

namespace {

enum class Listing {
    Visible,  // files and folders (also through links) whose names do not begin with "."
    All,      // every entry, hidden ones and FIFOs, sockets, devices and dangling links too
};

std::vector<Entry> entriesOf(const QString& folder, Listing listing)
{
    std::vector<Entry> entries;
    int error = 0;
    listFolder(folder, entries, error);
    std::vector<Entry> kept;
    kept.reserve(entries.size());
    for (Entry& entry : entries) {
        // A name that does not convert back to its bytes would name another item: left out.
        if (!entry.usable)
            continue;
        if (listing == Listing::Visible &&
            (isHiddenName(entry.name) || !(entry.item.leadsToFile() || entry.item.leadsToFolder())))
            continue;
        kept.push_back(std::move(entry));
    }
    return kept;
}

QString canonicalPath(const QString& path)
{
    QByteArray bytes;
    if (!toDiskPath(path, bytes))
        return QString();
    char* resolved = realpath(bytes.constData(), nullptr);
    if (!resolved)
        return QString();
    const QString result = QString::fromUtf8(resolved);
    free(resolved);
    return result;
}

// The folders one walk has entered (by device and inode) and the tree it may not leave.
class TreeWalk {
public:
    explicit TreeWalk(const QString& root) : root_(canonicalPath(root)) {}

    // Whether the walk should go into this folder: not yet entered, and, behind a link, inside
    // the walk's tree.
    bool enter(const Entry& entry) { return enter(entry.path, entry.item); }
    bool enter(const QString& path, const Item& item)
    {
        if (!item.leadsToFolder())
            return false;
        if (item.isLink()) {
            const QString target = canonicalPath(path);
            if (root_.isEmpty() || target.isEmpty() ||
                !(target == root_ || target.startsWith(root_ == QLatin1String("/") ? root_ : root_ + QLatin1Char('/'))))
                return false;
        }
        return entered_.insert({item.target.st_dev, item.target.st_ino}).second;
    }

private:
    QString root_;
    std::set<std::pair<dev_t, ino_t>> entered_;
};

// Visits every entry below a folder breadth-first; `visit` returns whether to go into a folder.
template <typename Visit>
void walkTree(const QString& folder, Listing listing, TreeWalk& walk, Visit visit)
{
    std::deque<Entry> queue;
    for (Entry& entry : entriesOf(folder, listing))
        queue.push_back(std::move(entry));
    while (!queue.empty()) {
        const Entry entry = std::move(queue.front());
        queue.pop_front();
        if (visit(entry) && walk.enter(entry)) {
            for (Entry& inner : entriesOf(entry.path, listing))
                queue.push_back(std::move(inner));
        }
    }
}

// The walk shared by one findFile call and the calls it makes on subfolders.
thread_local TreeWalk* findFileWalk = nullptr;

}  // namespace

QByteArray FileHandler::readFile(const QString& path, bool* ok)
{
    const QString where = QStringLiteral("FileHandler::readFile");
    if (ok)
        *ok = true;
    QByteArray bytes;
    QByteArray data;
    int error = EILSEQ;
    int fd = -1;
    if (toDiskPath(path, bytes)) {
        // Non-blocking, so that a FIFO is never waited on; only a regular file is read.
        fd = open(bytes.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        error = fd < 0 ? errno : 0;
    }
    struct stat st {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)))
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    while (fd >= 0 && error == 0) {
        char buffer[65536];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0)
            data.append(buffer, static_cast<int>(got));
        else if (got == 0)
            break;
        else if (errno != EINTR)
            error = errno;
    }
    if (fd >= 0)
        close(fd);
    if (error == 0)
        return data;
    if (ok)
        *ok = false;
    logError(errorText(error), where);
    return QByteArray();
}

int FileHandler::countItemsRecursive(const QString& path)
{
    const Item root = inspect(path);
    int count = 1;
    if (!root.isFolder())
        return count;
    TreeWalk walk(path);
    walk.enter(path, root);
    walkTree(path, Listing::Visible, walk, [&](const Entry& entry) {
        ++count;
        return entry.item.isFolder();
    });
    return count;
}

bool FileHandler::canOpenAllForks(const QString& path)
{
    auto opens = [](const QString& file) {
        FSRef reference;
        HFSUniStr255 forkName;
        FSIORefNum fork = 0;
        if (!AppleFiles::pathToFileRef(file, &reference) || FSGetDataForkName(&forkName) != 0 ||
            FSOpenFork(&reference, forkName.length, forkName.unicode, fsRdWrPerm, &fork) != 0)
            return false;
        FSCloseFork(fork);
        return true;
    };
    const Item root = inspect(path);
    if (root.leadsToFile())
        return opens(path);
    if (!root.isFolder())
        return true;
    bool all = true;
    TreeWalk walk(path);
    walk.enter(path, root);
    walkTree(path, Listing::Visible, walk, [&](const Entry& entry) {
        if (all && entry.item.leadsToFile() && !opens(entry.path))
            all = false;
        return all && entry.item.isFolder();
    });
    return all;
}

int FileHandler::countFilesRecursive(const QString& path)
{
    const Item root = inspect(path);
    if (root.leadsToFile())
        return 1;
    if (!root.leadsToFolder())
        return 0;
    int count = 0;
    TreeWalk walk(path);
    walk.enter(path, root);
    walkTree(path, Listing::Visible, walk, [&](const Entry& entry) {
        if (entry.item.leadsToFile())
            ++count;
        return entry.item.leadsToFolder();
    });
    return count;
}

QStringList FileHandler::listFiles(const QString& path, bool files, bool folders, bool relative)
{
    const Item root = inspect(path);
    if (root.leadsToFile() && files)
        return QStringList(mapPath(relative ? fileName(path) : path));
    if (!root.leadsToFolder())
        return QStringList();
    // Relative texts are cut at the cleaned absolute root, on a whole path component.
    const QString rootPath = absolutePath(path);
    const int cut = rootPath == QLatin1String("/") ? 1 : rootPath.size() + 1;
    QStringList list;
    TreeWalk walk(path);
    walk.enter(path, root);
    walkTree(path, Listing::Visible, walk, [&](const Entry& entry) {
        const bool isFolder = entry.item.leadsToFolder();
        if (isFolder ? folders : files)
            list.append(relative ? entry.path.mid(cut) : entry.path);
        return isFolder;
    });
    return list;
}

int FileHandler::countEntries(const QString& path)
{
    const Item root = inspect(path);
    if (root.leadsToFile())
        return 1;
    if (!root.leadsToFolder())
        return 0;
    return static_cast<int>(entriesOf(path, Listing::Visible).size());
}

qint64 FileHandler::volumeInfo(const QString& path)
{
    FSRef reference;
    FSCatalogInfo catalog{};
    FSVolumeInfo volume{};
    if (!AppleFiles::pathToFileRef(path, &reference) ||
        FSGetCatalogInfo(&reference, kFSCatInfoVolume, &catalog, nullptr, nullptr, nullptr) != 0 ||
        FSGetVolumeInfo(catalog.volume, 0, nullptr, kFSVolInfoSizes, &volume, nullptr, nullptr) != 0)
        return -1;
    return static_cast<qint64>(volume.freeBytes);
}

qint64 FileHandler::totalSize(const QString& path)
{
    const Item root = inspect(path);
    if (root.leadsToFile())
        return AppleFiles::forkSize(path);
    if (!root.leadsToFolder())
        return 0;
    qint64 total = 0;
    TreeWalk walk(path);
    walk.enter(path, root);
    walkTree(path, Listing::All, walk, [&](const Entry& entry) {
        if (entry.item.leadsToFile())
            total += AppleFiles::forkSize(entry.path);
        return entry.item.leadsToFolder();
    });
    return total;
}

qint64 FileHandler::appleDoubleSize(const QString& path)
{
    if (!hasCompanion(path))
        return 0;
    const Item companion = inspect(companionPath(path));
    return companion.leadsToFile() ? static_cast<qint64>(companion.target.st_size) : 0;
}

bool FileHandler::isSameVolume(const QString& first, const QString& second)
{
    return AppleFiles::isSameVolume(first, second);
}

bool FileHandler::makeWritableRecursive(const QString& path)
{
    const Item item = inspect(path);
    if (!item.exists())
        return false;
    bool all = true;
    if (item.isFolder()) {
        std::vector<Entry> entries;
        int error = 0;
        all = listFolder(path, entries, error);
        for (const Entry& entry : entries) {
            if (isHiddenName(entry.name) || !(entry.item.leadsToFile() || entry.item.leadsToFolder()))
                continue;
            if (!entry.usable || !makeWritableRecursive(entry.path))
                all = false;
        }
    }
    // A link has no mode of its own here, and what it leads to is not part of this tree.
    if (item.isLink())
        return all;
    int error = 0;
    return changeMode(path, item.link.st_mode | S_IRUSR | S_IWUSR, error) && all;
}

QString FileHandler::suffix(const QString& path)
{
    const Item item = inspect(path);
    QByteArray bytes;
    if (item.isLink() && toDiskPath(path, bytes)) {
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = readlink(bytes.constData(), target.data(), target.size());
        if (length >= 0)
            return QFileInfo(QString::fromUtf8(target.constData(), static_cast<int>(length))).suffix();
    }
    return QFileInfo(path).suffix();
}

QString FileHandler::uniqueTempPath(const QString& prefix, const QString& folder, bool createFolder)
{
    const QString base = folder.isEmpty() ? QDir::tempPath() : folder;
    QMutexLocker lock(&tempNameMutex);
    // Made exclusively, so that no other process can take the name between its choice and use.
    for (int tries = 0; tries < 100; ++tries) {
        const QString path = joinPath(base, randomUniqueName(prefix, base));
        QByteArray bytes;
        if (!toDiskPath(path, bytes))
            return QString();
        bool made = false;
        if (createFolder) {
            made = mkdir(bytes.constData(), 0700) == 0;
        } else {
            const int fd = open(bytes.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
            made = fd >= 0 && close(fd) == 0;
        }
        if (made)
            return path;
        if (errno != EEXIST)
            return QString();
    }
    return QString();
}

QString FileHandler::createTempFolder(const QString& path, const QString& folder)
{
    return uniqueTempPath(QFileInfo(path).fileName(), folder, true);
}

QString FileHandler::tempName(const QString& prefix, const QString& folder)
{
    return uniqueTempPath(prefix, folder, false);
}

namespace {

template <typename Matches>
QString findInTree(const QString& folder, Matches matches)
{
    const Item root = inspect(folder);
    if (!root.leadsToFolder())
        return QString();
    QString found;
    TreeWalk walk(folder);
    walk.enter(folder, root);
    walkTree(folder, Listing::Visible, walk, [&](const Entry& entry) {
        if (!found.isEmpty())
            return false;
        if (matches(entry.name)) {
            found = entry.path;
            return false;
        }
        return entry.item.leadsToFolder() && !AppleFiles::isPackage(entry.path);
    });
    return found;
}

}  // namespace

QString FileHandler::findByName(const QString& folder, const QString& name)
{
    return findInTree(folder, [&](const QString& entryName) { return entryName == name; });
}

QString FileHandler::findByPattern(const QString& folder, const QString& pattern)
{
    const QRegExp expression(pattern, Qt::CaseInsensitive, QRegExp::Wildcard);
    return findInTree(folder, [&](const QString& entryName) { return expression.exactMatch(entryName); });
}

QString FileHandler::findFile(const QString& folder, const QString& name, int maximumDepth, int depth)
{
    const Item root = inspect(folder);
    if (!root.leadsToFolder())
        return QString();
    // The outermost call owns the walk; the calls it makes on subfolders share it.
    std::unique_ptr<TreeWalk> own;
    if (!findFileWalk) {
        own.reset(new TreeWalk(folder));
        findFileWalk = own.get();
    }
    struct Release {
        std::unique_ptr<TreeWalk>& own;
        ~Release()
        {
            if (own)
                findFileWalk = nullptr;
        }
    } release{own};
    if (!findFileWalk->enter(folder, root))
        return QString();
    const std::vector<Entry> entries = entriesOf(folder, Listing::Visible);
    for (const Entry& entry : entries) {
        if (entry.item.leadsToFile() && entry.name == name)
            return entry.path;
    }
    if (maximumDepth > 0 && depth >= maximumDepth)
        return QString();
    for (const Entry& entry : entries) {
        if (!entry.item.leadsToFolder() || AppleFiles::isPackage(entry.path))
            continue;
        const QString found = findFile(entry.path, name, maximumDepth, depth + 1);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

QString FileHandler::normalizePath(const QString& path, bool stripLeading, bool stripTrailing,
                                   bool backslashesToSlashes)
{
    QString result = path;
    if (backslashesToSlashes)
        result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    auto strip = [&](bool atStart) {
        for (QChar separator : {QLatin1Char('/'), QLatin1Char('\\')}) {
            if (separator == QLatin1Char('\\') && backslashesToSlashes)
                break;
            while (!result.isEmpty() && (atStart ? result.startsWith(separator) : result.endsWith(separator)))
                result.remove(atStart ? 0 : result.size() - 1, 1);
        }
    };
    if (stripLeading)
        strip(true);
    if (stripTrailing)
        strip(false);
    return result;
}

QString FileHandler::formatSize(qint64 bytes)
{
    constexpr double kLimit = 1999.5;
    if (bytes < 0)
        return QString::number(bytes) + QStringLiteral(" bytes");
    double value = static_cast<double>(bytes);
    if (value < kLimit)
        return QStringLiteral("%1 bytes").arg(value);
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
    for (const char* unit : kUnits) {
        value /= 1024;
        if (value < kLimit)
            return QString::number(value, 'g', value < 999.5 ? 3 : 4) + QLatin1Char(' ') + QLatin1String(unit);
    }
    return QString::number(value, 'f', 0) + QStringLiteral(" TB");
}

QString FileHandler::uniqueName(const QString& path, const QString& tag, int width)
{
    const QFileInfo info(path);
    const QString folder = parentPath(path);
    const QString base = info.completeBaseName();
    const QString extension = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (qint64 number = 2;; ++number) {
        const QString candidate =
            base + tag + QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0')) + extension;
        if (!inspect(joinPath(folder, candidate)).exists())
            return candidate;
    }
}

}  // namespace Talmero
