#pragma once

#include <QString>

#include <cerrno>

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <vector>

#include "compat/posix/AccessLend.h"

// The disk-level helpers under the file handler: exact path bytes, item identity, listings by
// bytes, permission changes that never follow a link and renames that never replace.
namespace Talmero {
namespace FileSupport {

// The UTF-8 bytes of a path, when they name exactly that path (no U+0000, no lone surrogate).
bool toDiskPath(const QString& path, QByteArray& bytes);

// Path arithmetic on cleaned absolute paths; no disk access.
QString absolutePath(const QString& path);
QString fileName(const QString& path);
QString parentPath(const QString& path);
QString joinPath(const QString& folder, const QString& name);
bool hasCompanion(const QString& path);  // false for a "._" item itself
QString companionPath(const QString& path);

// One item as the kernel sees it. `error` is 0 when it exists, else the errno of the look-up
// (EILSEQ for a path that cannot be named on disk).
struct Item {
    int error = ENOENT;
    struct stat link {};    // the item itself (lstat)
    struct stat target {};  // what it leads to: the item, or a link's target when targetOk
    bool targetOk = false;

    bool exists() const { return error == 0; }
    bool missing() const { return error == ENOENT || error == ENOTDIR; }
    bool isLink() const { return exists() && S_ISLNK(link.st_mode); }
    bool isFolder() const { return exists() && S_ISDIR(link.st_mode); }  // a real folder
    bool leadsToFolder() const { return exists() && targetOk && S_ISDIR(target.st_mode); }
    bool leadsToFile() const { return exists() && targetOk && S_ISREG(target.st_mode); }
    bool isSpecial() const;  // FIFO, socket or device, itself or behind a link
};
Item inspect(const QString& path);

// The same item (device and inode) seen directly or through links on either side.
bool sameItem(const Item& first, const Item& second);
// The same item by device and inode, as looked at.
bool sameIdentity(const struct stat& first, const struct stat& second);
bool sameDevice(const QString& first, const QString& second);  // nearest existing paths

struct Entry {
    QString name;
    QString path;
    bool usable = false;  // false: the name's bytes are not UTF-8 text that converts back exactly
    Item item;
};
// The entries of a folder without "." and "..", in directory order; false with errno when the
// folder cannot be read.
bool listFolder(const QString& folder, std::vector<Entry>& entries, int& error);
bool isHiddenName(const QString& name);

bool changeMode(const QString& path, mode_t mode, int& error);  // never through a link
bool renameNoReplace(const QString& from, const QString& to, int& error);
// The same relative to open folders (or AT_FDCWD), on names already in disk bytes.
bool renameNoReplaceAt(int fromFolder, const char* from, int toFolder, const char* to, int& error);
bool renameReplacing(const QString& from, const QString& to, int& error);
bool removeName(const QString& path, int& error, bool emptyFolder = false);  // unlink, or rmdir

QString errorText(int error);
// The same for a copy that failed: a source another program has open for writing, or kept writing
// while it was copied, is named so.
QString copyErrorText(int error);
QString randomHex();  // 5 to 8 lower-case hexadecimal digits of a value 0 to 2147483647

}  // namespace FileSupport
}  // namespace Talmero

namespace Talmero {
namespace FileSupport {

// Adds the owner's read (and write) bits an item lacks for the current user, never through a
// link, and gives the item lent its own mode back afterwards: only that item, never another found
// at its path. The bits are lent as every lend is, noted first in the lend book in use.
class OwnerAccess {
public:
    // A folder's entries need its search access too.
    enum Need { Read = 1, ReadWrite = 3, ReadWriteSearch = 7 };
    // false with the errno when the item lacked a bit and the change was refused. The item lent is
    // held open until its mode is back, wherever it is moved meanwhile.
    bool grant(const QString& path, Need need, int& error);
    // The same for a name in an open folder (or AT_FDCWD), and for the item an open descriptor
    // (O_PATH ones too) stands for; neither holds the item.
    bool grantAt(int folder, const char* name, Need need, int& error);
    bool grantItem(int item, Need need, int& error);
    // The own mode back on the item grant() lent to, through the descriptor held since, only while
    // it still has the mode lent. Each give-back is true when nothing was lent or it is back, false
    // when it was not given back: its owner changed its mode meanwhile (which stays), or it failed.
    bool restore() const;
    // The own mode back when `name` or `item` is the item lent by its identity (device, inode, birth
    // time and file handle); nothing to any other item, nor where no identity can be had.
    bool restoreAt(int folder, const char* name) const;
    bool restoreItem(int item) const;
    bool changed() const { return lent_ != nullptr; }

    // The lend grant() made on this thread to the item at `path` and has not given back: false when
    // there is none.
    static bool lentHere(const QString& path, PosixCopy::Lend& lend);

    struct Lent;  // one lend and how it is held; shared by copies, so that it goes back once

private:
    // grantAt, holding the item lent when `hold`.
    bool lendAt(int folder, const char* name, Need need, int& error, bool hold);

    std::shared_ptr<Lent> lent_;
};

// While it lives, the lends grant() made on this thread to the item at a path are given back, so
// that a copy of the item carries its own mode rather than one lent; they are lent again at its end
// for what the operation that lent them still has to do. One whose mode its owner changed meanwhile
// is left as it is, and its restore() says so.
class OwnModeForCopy {
public:
    explicit OwnModeForCopy(const QString& path);
    ~OwnModeForCopy();
    OwnModeForCopy(const OwnModeForCopy&) = delete;
    OwnModeForCopy& operator=(const OwnModeForCopy&) = delete;

private:
    std::vector<std::shared_ptr<OwnerAccess::Lent>> suspended_;
};

// What the log says of a lend that could not be given back.
QString notGivenBackText(const QString& path);

}  // namespace FileSupport
}  // namespace Talmero
