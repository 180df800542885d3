// Implements the file layer under the file handler: copies through descriptors with everything
// cp -a keeps, moves through the File Manager (one at a time), and the reference,
// volume, fork-size and package questions. Names and paths that would not reach the disk
// byte-identical are refused, never altered.
#include "AppleFiles.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "BasicFrameworkSafeInitializer.h"
#include "compat/macos/BundleCompat.h"
#include "compat/macos/CFURLCompat.h"
#include "compat/macos/FileItemsCompat.h"
#include "compat/macos/FileOperationCompat.h"
#include "base/messages/GException.h"
#include "base/files/GFileSystem.h"
#include "base/files/GPathName.h"
#include "compat/macos/LaunchServicesCompat.h"
#include "compat/posix/PosixIO.h"
#include "compat/posix/TreeCopy.h"
#include "ManageableThread.h"
#include "QtConverters.h"
#include "QtLocalization.h"

QMutex moveFileMutex;

namespace {

constexpr OptionBits kMoveOptions = kFSFileOperationOverwrite | kFSFileOperationSkipPreflight;
constexpr size_t kTemporaryTagLength = 8;

// Paths and names must convert whole: a name is written byte-identical or not at all (the caller
// looks for the item under the name it gave), so a tab or other control character stays as it is.
QString refusal(const QString& sourcePath, const QString& destinationFolder, const QString& name)
{
    for (const QString& path : {sourcePath, destinationFolder}) {
        if (!convertsWhole(path))
            return QStringLiteral("Path cannot be kept unchanged on disk: ") + path;
    }
    if (!convertsWhole(name) || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')))
        return QStringLiteral("Name cannot be kept unchanged on disk: ") + name;
    return QString();
}

GPathName platformPath(const QString& text)
{
    GPathName path;
    path.SetPlatformPath(toGString(text, false));
    return path;
}

bool lstatOf(const QString& path, struct stat& status)
{
    return lstat(path.toUtf8().constData(), &status) == 0;
}

bool sameItem(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Why the copy must not start, or an empty text. A missing source would become an empty folder; a
// folder copied into itself (also through a link) would empty or endlessly grow its own source; an
// item copied onto itself, or onto a folder that holds it, would lose it.
QString copyRefusal(const QString& source, const QString& destinationFolder, const QString& name)
{
    struct stat sourceStatus;
    if (!lstatOf(source, sourceStatus))
        return QStringLiteral("Source does not exist: ") + source;
    const QString destination = destinationFolder + "/" + name;
    struct stat destinationStatus;
    if (lstatOf(destination, destinationStatus) && sameItem(sourceStatus, destinationStatus))
        return QStringLiteral("Source and destination are the same item: ") + source;
    bool holds = false;
    if (PosixCopy::HoldsItem(destination.toStdString(), source.toStdString(), holds) == 0 && holds)
        return QStringLiteral("Destination holds the item copied: ") + destination;
    if (!S_ISDIR(sourceStatus.st_mode))
        return QString();
    char* resolved = realpath(destinationFolder.toUtf8().constData(), nullptr);
    if (resolved == nullptr)
        return QString();
    std::string folder = resolved;
    free(resolved);
    for (;;) {
        struct stat folderStatus;
        if (stat(folder.c_str(), &folderStatus) == 0 && sameItem(folderStatus, sourceStatus))
            return QStringLiteral("Destination lies inside the folder copied: ") + source;
        if (folder == "/")
            return QString();
        const size_t slash = folder.rfind('/');
        folder = slash == 0 ? "/" : folder.substr(0, slash);
    }
}

QString failureText(const std::string& path, int error)
{
    return QString::fromUtf8(path.data(), int(path.size())) + QStringLiteral(": ") +
           QString::fromLocal8Bit(strerror(error));
}

// Gathers what any item of a folder copy could not keep.
class NotKeptCollector : public PosixCopy::TreeClient {
public:
    explicit NotKeptCollector(unsigned& notKept) : notKept_(notKept) {}
    void NotKeptOf(const std::string&, unsigned what) override { notKept_ |= what; }

private:
    unsigned& notKept_;
};

// A folder copy is built under a hidden name of its own in the destination folder and takes the
// name only once complete; what it replaces goes only then.
bool copyFolderTree(const PosixCopy::Source& source, const QString& sourcePath, int folder,
                    const QString& destinationFolder, const QString& name, QString* errorText, unsigned& notKept)
{
    const std::string temporary = PosixIO::RandomHiddenName(".copy-", kTemporaryTagLength);
    const std::string folderPath = destinationFolder.toStdString();
    NotKeptCollector quiet(notKept);
    PosixCopy::TreeFailure failure;
    int made = -1;
    const bool copied = PosixCopy::CopyFolder(source, sourcePath.toStdString(), folder, folderPath, temporary, quiet,
                                              PosixCopy::TreeOptions(), made, failure);
    if (made >= 0)
        PosixIO::CloseDescriptor(made);
    std::string setAside;
    const int error = !copied ? (failure.error != 0 ? failure.error : ECANCELED)
                              : PosixCopy::PlaceCopy(folder, temporary.c_str(), name.toUtf8().constData(), setAside);
    const auto removeQuietly = [&](const std::string& leftOver) {
        GFileSystem::TryDeleteFolder(platformPath(QString::fromStdString(PosixIO::JoinPath(folderPath, leftOver))), -1,
                                     10);
    };
    if (error != 0) {
        if (made >= 0)
            removeQuietly(temporary);
        *errorText = failureText(copied ? PosixIO::JoinPath(folderPath, name.toStdString()) : failure.path, error);
        if (!setAside.empty())
            *errorText += QStringLiteral("; the item replaced stays as ") + QString::fromStdString(setAside);
        return false;
    }
    if (!setAside.empty())
        removeQuietly(setAside);
    return true;
}

bool catalogInfoOf(const QString& path, FSCatalogInfoBitmap which, FSCatalogInfo& info)
{
    FSRef ref;
    return AppleFiles::pathToFileRef(path, &ref) &&
           FSGetCatalogInfo(&ref, which, &info, nullptr, nullptr, nullptr) == 0;
}

CFURLRef fileURLOf(const QString& path)
{
    if (!convertsWhole(path))
        return nullptr;
    CFStringRef text = toCFString(path);
    if (text == nullptr)
        return nullptr;
    CFURLRef url = CFURLCreateWithFileSystemPath(kCFAllocatorDefault, text, kCFURLPOSIXPathStyle, false);
    CFRelease(text);
    return url;
}

}  // namespace

namespace AppleFiles {

bool copyFile(const QString& sourcePath, const QString& destinationFolder, const QString& name, QString* errorText,
              unsigned* notKept)
{
    unsigned notKeptHere = 0;
    unsigned& notKeptOut = notKept != nullptr ? *notKept : notKeptHere;
    QString refused = refusal(sourcePath, destinationFolder, name);
    if (refused.isEmpty())
        refused = copyRefusal(sourcePath, destinationFolder, name);
    if (!refused.isEmpty()) {
        *errorText = refused;
        return false;
    }
    Talmero::TerminationGuard termination;
    Talmero::BasicFrameworkSafeInitializer framework;
    if (!framework.started())
        return false;
    // The source is opened from its folder by its name, so a last name that is a link is copied
    // as the link; everything after goes through descriptors.
    PosixCopy::Source source;
    if (const int error = source.OpenPath(sourcePath.toStdString())) {
        *errorText = failureText(sourcePath.toStdString(), error);
        return false;
    }
    const PosixIO::Descriptor folder(open(destinationFolder.toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen()) {
        *errorText = failureText(destinationFolder.toStdString(), errno);
        return false;
    }
    if (source.IsFolder())
        return copyFolderTree(source, sourcePath, folder.Get(), destinationFolder, name, errorText, notKeptOut);
    const int error = PosixCopy::CopyItemTo(source, folder.Get(), name.toUtf8().constData(), true, notKeptOut);
    // A source that kept changing while it was copied is the one to name.
    if (error != 0)
        *errorText = failureText((error == EAGAIN ? sourcePath : destinationFolder + "/" + name).toStdString(), error);
    return error == 0;
}

bool moveFile(const QString& sourcePath, const QString& destinationFolder, const QString& newName, QString* errorText)
{
    const QString refused = refusal(sourcePath, destinationFolder, newName);
    if (!refused.isEmpty()) {
        *errorText = refused;
        return false;
    }
    // The File Manager shows a ":" of a name on disk as "/".
    QString name = newName;
    name.replace(QLatin1Char(':'), QLatin1Char('/'));
    CFStringRef nameString = toCFString(name);
    if (nameString == nullptr) {
        *errorText = QStringLiteral("Name cannot be kept unchanged on disk: ") + newName;
        return false;
    }
    OSStatus status;
    {
        Talmero::TerminationGuard termination;
        QMutexLocker lock(&moveFileMutex);
        // The paths go as they are: a sanitised path could name another item.
        status = FSPathMoveObjectSync(sourcePath.toUtf8().constData(), destinationFolder.toUtf8().constData(),
                                      nameString, nullptr, kMoveOptions);
    }
    if (status != 0)
        *errorText = QStringLiteral("FSPathMoveObjectSync returned error: %1").arg(status);
    CFRelease(nameString);
    return status == 0;
}

bool pathToFileRef(const QString& path, FSRef* reference)
{
    CFURLRef url = fileURLOf(path);
    if (url == nullptr)
        return false;
    const bool made = CFURLGetFSRef(url, reference);
    CFRelease(url);
    return made;
}

QString pathFromFileRef(const FSRef* reference)
{
    CFURLRef url = CFURLCreateFromFSRef(kCFAllocatorDefault, reference);
    if (url == nullptr)
        return QString();
    CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    const QString result = fromCFString(path);
    if (path != nullptr)
        CFRelease(path);
    CFRelease(url);
    return result;
}

QString nearestExistingPath(const QString& path)
{
    QString candidate = path;
    for (;;) {
        if (QFileInfo::exists(candidate))
            return candidate;
        const int slash = candidate.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return QString();
        candidate = candidate.left(slash);
    }
}

bool isSameVolume(const QString& first, const QString& second)
{
    const QString firstExisting = nearestExistingPath(first);
    const QString secondExisting = nearestExistingPath(second);
    if (firstExisting.isEmpty() || secondExisting.isEmpty())
        return false;
    FSCatalogInfo firstInfo, secondInfo;
    if (!catalogInfoOf(firstExisting, kFSCatInfoVolume, firstInfo) ||
        !catalogInfoOf(secondExisting, kFSCatInfoVolume, secondInfo))
        return false;
    return firstInfo.volume == secondInfo.volume;
}

int64_t forkSize(const QString& path)
{
    FSCatalogInfo info;
    if (!catalogInfoOf(path, kFSCatInfoDataSizes | kFSCatInfoRsrcSizes, info))
        return 0;
    return int64_t(info.dataLogicalSize + info.rsrcLogicalSize);
}

bool isPackage(const QString& path)
{
    CFURLRef url = fileURLOf(path);
    if (url == nullptr)
        return false;
    LSItemInfoRecord info;
    const OSStatus status = LSCopyItemInfoForURL(url, kLSRequestAllFlags, &info);
    CFRelease(url);
    return status == 0 && (info.flags & kLSItemInfoIsPackage) != 0;
}

}  // namespace AppleFiles
