// Implements the disk-level helpers of the file handler over POSIX calls. Paths cross as UTF-8
// bytes and are refused when the bytes would not name exactly the path given; names read from
// disk are marked unusable when their bytes do not convert back to themselves.

#include "FileHandlerSupport.h"

#include "compat/posix/PosixIO.h"

#include <QDir>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

namespace Talmero {
namespace FileSupport {

namespace {

int lookUp(const QByteArray& bytes, struct stat& st, bool follow)
{
    const int rc = follow ? stat(bytes.constData(), &st) : lstat(bytes.constData(), &st);
    return rc == 0 ? 0 : errno;
}

void fillTarget(Item& item, const QByteArray& bytes)
{
    if (!S_ISLNK(item.link.st_mode)) {
        item.target = item.link;
        item.targetOk = true;
        return;
    }
    item.targetOk = lookUp(bytes, item.target, true) == 0;
}

}  // namespace

bool toDiskPath(const QString& path, QByteArray& bytes)
{
    if (path.contains(QChar(0)))
        return false;
    bytes = path.toUtf8();
    return QString::fromUtf8(bytes) == path;
}

QString absolutePath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path);
}

QString fileName(const QString& path)
{
    const QString absolute = absolutePath(path);
    return absolute.mid(absolute.lastIndexOf(QLatin1Char('/')) + 1);
}

QString parentPath(const QString& path)
{
    const QString absolute = absolutePath(path);
    const int slash = absolute.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : absolute.left(slash);
}

QString joinPath(const QString& folder, const QString& name)
{
    if (QDir::isAbsolutePath(name))
        return QDir::cleanPath(name);
    return absolutePath(folder + QLatin1Char('/') + name);
}

bool hasCompanion(const QString& path)
{
    const QString name = fileName(path);
    return !name.isEmpty() && !name.startsWith(QLatin1String("._"));
}

QString companionPath(const QString& path)
{
    return joinPath(parentPath(path), QStringLiteral("._") + fileName(path));
}

bool Item::isSpecial() const
{
    const mode_t mode = S_ISLNK(link.st_mode) && targetOk ? target.st_mode : link.st_mode;
    return exists() && (S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode) || S_ISBLK(mode));
}

Item inspect(const QString& path)
{
    Item item;
    QByteArray bytes;
    if (path.isEmpty()) {
        item.error = ENOENT;
        return item;
    }
    if (!toDiskPath(path, bytes)) {
        item.error = EILSEQ;
        return item;
    }
    item.error = lookUp(bytes, item.link, false);
    if (item.exists())
        fillTarget(item, bytes);
    return item;
}

bool sameIdentity(const struct stat& first, const struct stat& second)
{
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool sameItem(const Item& first, const Item& second)
{
    if (!first.exists() || !second.exists())
        return false;
    if (sameIdentity(first.link, second.link))
        return true;
    if (first.targetOk && sameIdentity(first.target, second.link))
        return true;
    if (second.targetOk && sameIdentity(first.link, second.target))
        return true;
    return first.targetOk && second.targetOk && sameIdentity(first.target, second.target);
}

namespace {

bool nearestDevice(QString path, dev_t& device)
{
    path = absolutePath(path);
    while (!path.isEmpty()) {
        const Item item = inspect(path);
        if (item.exists()) {
            device = item.link.st_dev;
            return true;
        }
        if (path == QLatin1String("/"))
            return false;
        path = parentPath(path);
    }
    return false;
}

}  // namespace

bool sameDevice(const QString& first, const QString& second)
{
    dev_t a = 0, b = 0;
    return nearestDevice(first, a) && nearestDevice(second, b) && a == b;
}

bool isHiddenName(const QString& name)
{
    return name.startsWith(QLatin1Char('.'));
}

bool listFolder(const QString& folder, std::vector<Entry>& entries, int& error)
{
    entries.clear();
    QByteArray bytes;
    if (!toDiskPath(folder, bytes)) {
        error = EILSEQ;
        return false;
    }
    const int fd = open(bytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    DIR* dir = fdopendir(fd);
    if (!dir) {
        error = errno;
        close(fd);
        return false;
    }
    const QString base = absolutePath(folder);
    errno = 0;
    while (dirent* found = readdir(dir)) {
        const char* name = found->d_name;
        if (!strcmp(name, ".") || !strcmp(name, ".."))
            continue;
        Entry entry;
        const QByteArray raw(name);
        entry.name = QString::fromUtf8(raw);
        entry.usable = entry.name.toUtf8() == raw;
        entry.path = base == QLatin1String("/") ? QLatin1Char('/') + entry.name : base + QLatin1Char('/') + entry.name;
        entry.item.error = fstatat(fd, name, &entry.item.link, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
        if (entry.item.exists()) {
            if (S_ISLNK(entry.item.link.st_mode))
                entry.item.targetOk = fstatat(fd, name, &entry.item.target, 0) == 0;
            else
                fillTarget(entry.item, QByteArray());
        }
        entries.push_back(std::move(entry));
        errno = 0;
    }
    error = errno;
    closedir(dir);
    return error == 0;
}

bool changeMode(const QString& path, mode_t mode, int& error)
{
    QByteArray bytes;
    if (!toDiskPath(path, bytes)) {
        error = EILSEQ;
        return false;
    }
    // Fails with EOPNOTSUPP on a link, so a link's target is never changed.
    if (fchmodat(AT_FDCWD, bytes.constData(), mode & 07777, AT_SYMLINK_NOFOLLOW) == 0)
        return true;
    error = errno;
    return false;
}

bool renameNoReplaceAt(int fromFolder, const char* from, int toFolder, const char* to, int& error)
{
    error = PosixIO::RenameNoReplaceAt(fromFolder, from, toFolder, to);
    return error == 0;
}

bool renameNoReplace(const QString& from, const QString& to, int& error)
{
    QByteArray a, b;
    if (!toDiskPath(from, a) || !toDiskPath(to, b)) {
        error = EILSEQ;
        return false;
    }
    return renameNoReplaceAt(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), error);
}

bool renameReplacing(const QString& from, const QString& to, int& error)
{
    QByteArray a, b;
    if (!toDiskPath(from, a) || !toDiskPath(to, b)) {
        error = EILSEQ;
        return false;
    }
    if (renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), 0) == 0)
        return true;
    error = errno;
    return false;
}

bool removeName(const QString& path, int& error, bool emptyFolder)
{
    QByteArray bytes;
    if (!toDiskPath(path, bytes)) {
        error = EILSEQ;
        return false;
    }
    if ((emptyFolder ? rmdir(bytes.constData()) : unlink(bytes.constData())) == 0)
        return true;
    error = errno;
    return false;
}

QString errorText(int error)
{
    char buffer[256];
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

QString copyErrorText(int error)
{
    // A copy fails with EAGAIN only over a writer: one that kept the file open throughout the wait
    // for its lease, or changed it during each try.
    if (error == EAGAIN)
        return QStringLiteral("Another program has the file open for writing, or kept writing it while it was copied");
    return errorText(error);
}

QString randomHex()
{
    uint32_t value = 0;
    if (getrandom(&value, sizeof value, 0) != sizeof value) {
        thread_local std::mt19937 generator{std::random_device{}()};
        value = generator();
    }
    return QStringLiteral("%1").arg(value & 0x7fffffffu, 5, 16, QLatin1Char('0'));
}

}  // namespace FileSupport
}  // namespace Talmero

namespace Talmero {
namespace FileSupport {

struct OwnerAccess::Lent {
    PosixCopy::Lend lend;      // the item changed, its identity, its own mode and the one lent
    PosixIO::Descriptor held;  // the item, when grant() lent to it
    bool out = true;
};

namespace {

// The lends grant() made on this thread and has not given back: a copy of such an item gets them
// back first. Few at a time: one per operation under way.
thread_local std::vector<std::weak_ptr<OwnerAccess::Lent>> lentOnThread;

// The access(2) bits a need asks for.
int accessWanted(OwnerAccess::Need need)
{
    return R_OK | ((need & 2) ? W_OK : 0) | ((need & 4) ? X_OK : 0);
}

}  // namespace

bool OwnerAccess::grant(const QString& path, Need need, int& error)
{
    QByteArray bytes;
    return !toDiskPath(path, bytes) || lendAt(AT_FDCWD, bytes.constData(), need, error, true);
}

bool OwnerAccess::grantAt(int folder, const char* name, Need need, int& error)
{
    return lendAt(folder, name, need, error, false);
}

bool OwnerAccess::lendAt(int folder, const char* name, Need need, int& error, bool hold)
{
    // One look in the common case: the user already has every access asked for.
    if (faccessat(folder, name, accessWanted(need), AT_EACCESS) == 0)
        return true;
    // The item is looked at and changed through one descriptor, so a name swapped in between
    // changes nothing else; a missing item has nothing to grant.
    PosixIO::Descriptor item(openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!item.IsOpen())
        return true;
    if (!grantItem(item.Get(), need, error))
        return false;
    if (hold && lent_) {
        lent_->held = std::move(item);
        lentOnThread.erase(std::remove_if(lentOnThread.begin(), lentOnThread.end(),
                                          [](const std::weak_ptr<Lent>& lent) { return lent.expired(); }),
                           lentOnThread.end());
        lentOnThread.push_back(lent_);
    }
    return true;
}

bool OwnerAccess::grantItem(int item, Need need, int& error)
{
    const auto lacks = [item](int access) { return faccessat(item, "", access, AT_EACCESS | AT_EMPTY_PATH) != 0; };
    struct stat st;
    if (!lacks(accessWanted(need)) || fstat(item, &st) != 0 || S_ISLNK(st.st_mode))
        return true;
    mode_t missing = 0;
    if (lacks(R_OK))
        missing |= S_IRUSR;
    if ((need & 2) && lacks(W_OK))
        missing |= S_IWUSR;
    if ((need & 4) && lacks(X_OK))
        missing |= S_IXUSR;
    if (!missing || (st.st_mode & missing) == missing)
        return missing == 0 || (error = EACCES, false);
    auto lent = std::make_shared<Lent>();
    if (const int failed = PosixCopy::LendAccess(item, missing, lent->lend)) {
        error = failed;
        return false;
    }
    if (lent->lend.lent != lent->lend.mode)
        lent_ = std::move(lent);
    return true;
}

bool OwnerAccess::restore() const
{
    if (!lent_ || !lent_->out)
        return true;
    if (!lent_->held.IsOpen())
        return false;
    lent_->out = !PosixCopy::IsBack(PosixCopy::GiveBack(lent_->held.Get(), lent_->lend));
    return !lent_->out;
}

bool OwnerAccess::restoreAt(int folder, const char* name) const
{
    if (!lent_ || !lent_->out)
        return true;
    const PosixIO::Descriptor item(openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    return item.IsOpen() && restoreItem(item.Get());
}

bool OwnerAccess::restoreItem(int item) const
{
    if (!lent_ || !lent_->out)
        return true;
    PosixCopy::ItemIdentity now;
    struct stat st;
    if (PosixCopy::IdentityOf(item, now) != 0 || !PosixCopy::SameItem(now, lent_->lend.Identity()) ||
        fstat(item, &st) != 0 || S_ISLNK(st.st_mode))
        return false;
    lent_->out = !PosixCopy::IsBack(PosixCopy::GiveBack(item, lent_->lend));
    return !lent_->out;
}

namespace {

// The lends grant() made on this thread to the item at `path` and has not given back.
std::vector<std::shared_ptr<OwnerAccess::Lent>> lentOnThreadTo(const QString& path)
{
    std::vector<std::shared_ptr<OwnerAccess::Lent>> found;
    QByteArray bytes;
    PosixCopy::ItemIdentity there;
    if (lentOnThread.empty() || !toDiskPath(path, bytes) ||
        PosixCopy::IdentityAt(AT_FDCWD, bytes.constData(), there) != 0)
        return found;
    for (const std::weak_ptr<OwnerAccess::Lent>& entry : lentOnThread) {
        std::shared_ptr<OwnerAccess::Lent> lent = entry.lock();
        if (lent && lent->out && lent->held.IsOpen() && PosixCopy::SameItem(there, lent->lend.Identity()))
            found.push_back(std::move(lent));
    }
    return found;
}

}  // namespace

bool OwnerAccess::lentHere(const QString& path, PosixCopy::Lend& lend)
{
    const std::vector<std::shared_ptr<Lent>> found = lentOnThreadTo(path);
    if (found.empty())
        return false;
    lend = found.front()->lend;
    return true;
}

OwnModeForCopy::OwnModeForCopy(const QString& path)
{
    for (std::shared_ptr<OwnerAccess::Lent>& lent : lentOnThreadTo(path)) {
        if (PosixCopy::IsBack(PosixCopy::GiveBack(lent->held.Get(), lent->lend))) {
            lent->out = false;
            suspended_.push_back(std::move(lent));
        }
    }
}

OwnModeForCopy::~OwnModeForCopy()
{
    for (const std::shared_ptr<OwnerAccess::Lent>& lent : suspended_) {
        PosixCopy::Lend again;
        if (PosixCopy::LendAccess(lent->held.Get(), lent->lend.lent & ~lent->lend.mode, again) == 0 &&
            again.lent != again.mode) {
            lent->lend = again;
            lent->out = true;
        }
    }
}

QString notGivenBackText(const QString& path)
{
    return QStringLiteral("The owner's access lent to the item was not given back (its owner changed its mode "
                          "meanwhile, or it could not be changed): ") +
           path;
}

}  // namespace FileSupport
}  // namespace Talmero
