// Implements the store write: the store's own writer on a private copy of its file, whose bytes
// then replace the file through the atomic writer.
#include "StoreWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include "compat/posix/AtomicFile.h"
#include "compat/posix/PosixIO.h"

namespace {

// The file the store's writer would write: a link stands for its target. Empty for a link that
// leads nowhere.
QString storeFileOf(const QSettings& store)
{
    const QFileInfo info(store.fileName());
    return info.isSymLink() ? info.canonicalFilePath() : info.absoluteFilePath();
}

// The store's writer refuses a file its user may not write, even where the folder would let a
// replacement in; so does this write.
bool mayWrite(const std::string& file)
{
    return faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0 || errno == ENOENT;
}

// Whether the kernel lets a rename take an entry out of the item (a folder) or replace it (a file):
// neither append-only nor immutable.
bool mayBeRenamedIn(const struct statx& status)
{
    return (status.stx_attributes & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) == 0;
}

// Whether the user may replace the file in the folder: in a sticky folder only its owner, the
// folder's owner or one with the capability may.
bool mayReplaceIn(const struct statx& folder, const struct statx& file)
{
    const uid_t user = geteuid();
    return (folder.stx_mode & S_ISVTX) == 0 || file.stx_uid == user || folder.stx_uid == user || user == 0;
}

// The store's own writer applies the change to a copy of the file in `copyPath` (a new copy for a
// store without a file); its bytes, and for a new file its mode, come back.
bool writeCopy(const QSettings& store, const std::string& file, const QString& copyPath, const QString& key,
               const QVariant& value, std::string& bytes, mode_t& newFileMode)
{
    std::string old;
    const int readError = PosixIO::ReadWholeFile(file, old);
    if (readError != 0 && readError != ENOENT)
        return false;
    if (readError == 0) {
        QFile copy(copyPath);
        if (!copy.open(QIODevice::WriteOnly) || copy.write(old.data(), qint64(old.size())) != qint64(old.size()) ||
            !copy.flush())
            return false;
    }
    {
        QSettings copy(copyPath, store.format());
        copy.setIniCodec(store.iniCodec());
        copy.setValue(key, value);
        copy.sync();
        if (copy.status() != QSettings::NoError)
            return false;
    }
    const std::string copyFile = QFile::encodeName(copyPath).toStdString();
    struct stat info {};
    if (stat(copyFile.c_str(), &info) != 0)
        return false;
    newFileMode = info.st_mode & 0777;
    return PosixIO::ReadWholeFile(copyFile, bytes) == 0;
}

}  // namespace

bool writeStoreValue(QSettings& store, const QString& key, const QVariant& value)
{
    const QString path = storeFileOf(store);
    if (path.isEmpty())
        return false;
    const std::string file = QFile::encodeName(path).toStdString();
    if (!mayWrite(file))
        return false;
    // Owner-only, so that nobody reads the settings through the copy.
    const QTemporaryDir privateFolder;
    if (!privateFolder.isValid())
        return false;
    std::string bytes;
    PosixIO::AtomicFile::Options options;
    if (!writeCopy(store, file, privateFolder.filePath(QStringLiteral("store")), key, value, bytes,
                   options.newFileMode))
        return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || PosixIO::WriteFileAtomically(file, bytes, options) != 0)
        return false;
    store.sync();
    return store.status() == QSettings::NoError && store.value(key) == value;
}

bool mayWriteStore(const QSettings& store)
{
    const QString path = storeFileOf(store);
    if (path.isEmpty())
        return false;
    const std::string file = QFile::encodeName(path).toStdString();
    const std::string folder = QFile::encodeName(QFileInfo(path).absolutePath()).toStdString();
    struct statx folderStatus {};
    if (statx(AT_FDCWD, folder.c_str(), 0, STATX_MODE | STATX_UID, &folderStatus) != 0)
        return errno == ENOENT && mayWrite(file);
    // The atomic writer puts a sibling into the folder and renames it over the file: the folder must
    // let it in and let it go.
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 || !mayBeRenamedIn(folderStatus))
        return false;
    struct statx fileStatus {};
    if (statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MODE | STATX_UID, &fileStatus) != 0)
        return errno == ENOENT;
    // The file must be the user's to write and one the kernel lets a rename replace.
    return mayWrite(file) && mayBeRenamedIn(fileStatus) && mayReplaceIn(folderStatus, fileStatus);
}
