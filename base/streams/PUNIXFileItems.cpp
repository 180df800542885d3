// Implements the item calls of the file streams directly over POSIX: path checks, kinds of item,
// and creating folders and files and deleting files. Paths reach the system only as exact UTF-8.

#include "PUNIXFileItems.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/messages/GException.h"
#include "base/files/GPathName.h"
#include "base/files/GPathText.h"
#include "base/messages/PUNIXSystemException.h"

namespace {

enum class ItemKind { None, Folder, Other };

ItemKind KindOf(const GPathName& path)
{
    const std::string bytes = PUNIXPathBytes(path);
    struct stat info;
    if (stat(bytes.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? ItemKind::Folder : ItemKind::Other;
    if (errno == ENOENT || errno == ENOTDIR)
        return ItemKind::None;
    throw PUNIXSystemException(errno);
}

bool IsRoot(const GPathName& folder, const GPathName& parent)
{
    return parent.IsEmpty() || parent.GetText() == folder.GetText();
}

}  // namespace

std::string PUNIXPathBytes(const GPathName& path)
{
    std::u16string units;
    if (!GPathUnitsOf(path.GetPlatformPath(), units))
        throw GSimpleException(kErrBadName);
    std::string bytes = GPathUTF8Of(units);
    if (bytes.find('\0') != std::string::npos)
        throw GSimpleException(kErrBadName);
    return bytes;
}

void PUNIXCheckPath(const GPathName& path)
{
    if (path.IsEmpty() || path.IsRelative())
        throw GSimpleException(kErrInvalidPath);
}

bool PUNIXIsFolder(const GPathName& path)
{
    PUNIXCheckPath(path);
    return KindOf(path) == ItemKind::Folder;
}

bool PUNIXIsFile(const GPathName& path)
{
    PUNIXCheckPath(path);
    return KindOf(path) == ItemKind::Other;
}

bool PUNIXCreateFolder(const GPathName& folder)
{
    PUNIXCheckPath(folder);
    switch (KindOf(folder)) {
    case ItemKind::Folder:
        return false;
    case ItemKind::Other:
        throw GSimpleException(kErrDuplicateName);
    case ItemKind::None:
        break;
    }
    const GPathName parent = folder.GetParent();
    if (!IsRoot(folder, parent))
        PUNIXCreateFolder(parent);
    // The kernel takes the umask off the mode.
    if (mkdir(PUNIXPathBytes(folder).c_str(), 0777) == 0)
        return true;
    const int error = errno;
    if (error != EEXIST)
        throw PUNIXSystemException(error);
    // Something is there: either someone else made the folder meanwhile, or it is a file or a
    // symbolic link that leads nowhere, which are refused.
    if (KindOf(folder) != ItemKind::Folder)
        throw GSimpleException(kErrDuplicateName);
    return false;
}

bool PUNIXCreateFile(const GPathName& path)
{
    PUNIXCheckPath(path);
    const GPathName parent = path.GetParent();
    if (!IsRoot(path, parent))
        PUNIXCreateFolder(parent);
    const int fd =
        open(PUNIXPathBytes(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd == -1) {
        const int error = errno;
        if (error != EEXIST)
            throw PUNIXSystemException(error);
        if (KindOf(path) == ItemKind::Folder)
            throw GSimpleException(kErrDuplicateName);
        return false;
    }
    close(fd);
    return true;
}

bool PUNIXDeleteFile(const GPathName& path)
{
    PUNIXCheckPath(path);
    if (KindOf(path) == ItemKind::Folder)
        throw GSimpleException(kErrIsADirectory);
    if (unlink(PUNIXPathBytes(path).c_str()) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    throw PUNIXSystemException(errno);
}
