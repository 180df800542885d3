// Implements this platform's item queries, aliases and symbolic links, and the table that turns
// platform result codes into the library's messages. Also holds the helpers the other
// PMacFileSystem sources share.

#include "PMacFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "compat/macos/CFErrorCompat.h"
#include "compat/macos/FileForksCompat.h"
#include "compat/macos/FileItemsCompat.h"
#include "compat/macos/FileVolumesCompat.h"
#include "base/messages/GException.h"
#include "base/messages/GExceptionContext.h"
#include "GFileType.h"
#include "base/platform/GMainThread.h"
#include "GPathName.h"
#include "GPathText.h"
#include "PMacFileSystemSupport.h"
#include "base/streams/PUNIXFileImp.h"
#include "base/streams/PUNIXFileItems.h"
#include "base/messages/PUNIXSystemException.h"
#include "compat/macos/ResourcesCompat.h"

using namespace PMacFileSystemSupport;

namespace {

struct CodeMessage {
    int32_t code;
    int32_t message;
};

// Platform result codes and the library's messages for them.
const CodeMessage kCodeMessages[] = {
    {-33, kErrDirectoryFull},
    {-34, kErrDiskFull},
    {-35, kErrVolumeNotFound},
    {-36, kErrIO},
    {-37, kErrBadName},
    {-38, kErrFileNotOpen},
    {-39, kErrEndOfFile},
    {-40, kErrPositionBeforeStart},
    {-41, kErrMemoryFullOrFileTooBig},
    {-42, kErrTooManyFilesOpen},
    {-43, kErrNotFound},
    {-44, kErrVolumeLockedByHardware},
    {-45, kErrFileLocked},
    {-46, kErrVolumeLockedBySoftware},
    {-47, kErrDirectoryNotEmpty},
    {-48, kErrDuplicateName},
    {-49, kErrAlreadyOpenForWriting},
    {-50, kErrInvalidParameter},
    {-51, kErrInvalidRefNum},
    {-53, kErrVolumeOffline},
    {-54, kErrPermissionDenied},
    {-56, kErrNoSuchDrive},
    {-57, kErrNotMacDisk},
    {-59, kErrRename},
    {-61, kErrWriteNotPermitted},
    {-120, kErrDirectoryNotFound},
    {-122, kErrBadMove},
    {-123, kErrNoDesktopManager},
    {-127, kErrFileSystemInternal},
    {-503, kErrDriverDisconnected},
    {-1300, kErrFileIDNotFound},
    {-1301, kErrFileIDExists},
    {-1302, kErrIsADirectory},
    {-1303, kErrDifferentVolumes},
    {-1304, kErrCatalogChanged},
    {-1306, kErrExchangeWithItself},
    {-1309, kErrPositionTooLarge},
    {-1310, kErrFileTooLarge},
    {-1401, kErrInvalidFSRef},
    {-1402, kErrInvalidForkName},
    {-1403, kErrNullBuffer},
    {-1404, kErrForkNotOpen},
    {-1405, kErrBadInfoBitmap},
    {-1406, kErrNullCatalogInfo},
    {-1407, kErrNotAFolder},
    {-1409, kErrForkNotFound},
    {-1410, kErrNameTooLong},
    {-1411, kErrNameMissing},
    {-1421, kErrForkExists},
    {-1422, kErrBadIteratorFlags},
    {-1423, kErrBadIterator},
    {-1424, kErrIteratorNotSupported},
    {-5000, kErrNoAccess},
};

constexpr uint32_t kTextType = 0x54455854;          // 'TEXT'
constexpr uint32_t kLMANCreator = 0x4C4D414E;       // 'LMAN'
constexpr ResType kAliasResourceType = 0x616C6973;  // 'alis'
constexpr size_t kFirstLinkBufferSize = 512;
const char* const kPackageExtensions[] = {"app", "bundle", "pkg", "mpkg"};

// The path's reference resolved through links (chains followed), on the main thread.
struct Resolution {
    int16_t result = 0;
    FSRef ref;
    bool isFolder = false;
    bool wasAliased = false;
    bool lookupFailed = false;
};

Resolution Resolve(const GPathName& path)
{
    Resolution resolution;
    FSRef* ref = path.TryGetFileRef(resolution.result);
    if (ref == nullptr) {
        resolution.lookupFailed = true;
        return resolution;
    }
    resolution.ref = *ref;
    Boolean isFolder = false;
    Boolean wasAliased = false;
    resolution.result = GCallOnMainThread(&FSResolveAliasFile, &resolution.ref, Boolean(true), &isFolder, &wasAliased);
    resolution.isFolder = isFolder != 0;
    resolution.wasAliased = wasAliased != 0;
    return resolution;
}

bool IsSymbolicLink(const GPathName& path)
{
    struct stat status;
    return lstat(PUNIXPathBytes(path).c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool IsMissing(int16_t result)
{
    return result == fnfErr || result == nsvErr;
}

uint32_t ReadHostWord(const uint8_t* bytes)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

}  // namespace

// ---- Errors ----

void PMacThrowIfError(int32_t code)
{
    if (code == 0)
        return;
    for (const CodeMessage& entry : kCodeMessages) {
        if (entry.code == code)
            throw GSimpleException(entry.message);
    }
    throw GException(kErrGeneral);
}

void PMacThrowCFError(const CFErrorObject* error)
{
    const CFErrorDomain domain = CFErrorGetDomain(error);
    const CFIndex code = CFErrorGetCode(error);
    // A code of 0, or one outside the 32-bit range, names no particular failure, so the general
    // exception is thrown for it.
    const bool usable = code != 0 && code >= INT32_MIN && code <= INT32_MAX;
    if (error != nullptr && CFEqual(domain, kCFErrorDomainOSStatus)) {
        if (usable)
            PMacThrowIfError(int32_t(code));
    } else if (error != nullptr && CFEqual(domain, kCFErrorDomainPOSIX)) {
        if (usable)
            throw PUNIXSystemException(int32_t(code));
    } else if (error != nullptr && !CFEqual(domain, kCFErrorDomainMach)) {
        const CFHolder userInfo(CFErrorCopyUserInfo(error));
        const auto* underlying = static_cast<const CFObject*>(
            CFDictionaryGetValue(static_cast<CFDictionaryRef>(userInfo.get()), kCFErrorUnderlyingErrorKey));
        if (const auto* underlyingError = dynamic_cast<const CFErrorObject*>(underlying))
            PMacThrowCFError(underlyingError);
    }
    throw GException(kErrGeneral);
}

// ---- Shared helpers ----

namespace PMacFileSystemSupport {

std::u16string FileManagerName(const GString& name)
{
    std::u16string units;
    if (!GPathUnitsOf(name, units))
        throw GSimpleException(kErrBadName);
    GPathReplaceAll(units, u':', u'/');
    return units;
}

int16_t GetCatalogInfo(const GPathName& path, FSCatalogInfoBitmap which, FSCatalogInfo& info)
{
    int16_t result = 0;
    FSRef* ref = path.TryGetFileRef(result);
    if (ref == nullptr)
        return result;
    return FSGetCatalogInfo(ref, which, &info, nullptr, nullptr, nullptr);
}

void ReadCatalogInfo(const GPathName& path, FSCatalogInfoBitmap which, FSCatalogInfo& info)
{
    PMacThrowIfError(FSGetCatalogInfo(path.GetFileRef(), which, &info, nullptr, nullptr, nullptr));
}

void WriteCatalogInfo(const GPathName& path, FSCatalogInfoBitmap which, const FSCatalogInfo& info)
{
    PMacThrowIfError(FSSetCatalogInfo(path.GetFileRef(), which, &info));
}

uint16_t FinderFlagsOf(const FSCatalogInfo& info)
{
    uint16_t flags = 0;
    std::memcpy(&flags, info.finderInfo + kFinderFlagsOffset, sizeof flags);
    return flags;
}

void SetFinderFlags(FSCatalogInfo& info, uint16_t flags)
{
    std::memcpy(info.finderInfo + kFinderFlagsOffset, &flags, sizeof flags);
}

bool ReadLinkBytes(const GPathName& path, std::string& text)
{
    return ReadLinkBytesAt(AT_FDCWD, PUNIXPathBytes(path).c_str(), text);
}

bool ReadLinkBytesAt(int folder, const char* name, std::string& text)
{
    text.clear();
    std::vector<char> buffer(kFirstLinkBufferSize);
    for (;;) {
        const ssize_t length = readlinkat(folder, name, buffer.data(), buffer.size());
        if (length < 0)
            return false;
        if (size_t(length) < buffer.size()) {
            text.assign(buffer.data(), size_t(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

GFileType* FileTypeForCodes(const GString& extension, const uint8_t* finderInfo)
{
    const uint32_t type = finderInfo == nullptr ? 0 : ReadHostWord(finderInfo);
    const uint32_t creator = finderInfo == nullptr ? 0 : ReadHostWord(finderInfo + 4);
    if ((type == 0 && creator == 0) || (creator == kLMANCreator && type == kTextType))
        return GFileType::GetByExtension(extension);
    return GFileType::GetByCodes(creator, type, extension);
}

void CacheNewRef(const GPathName& path, const FSRef& ref)
{
    // The cache is the path's platform state, not its value: the text is left as it is.
    const_cast<GPathName&>(path).SetFileRef(ref, false);
}

}  // namespace PMacFileSystemSupport

// ---- Item queries and aliases ----

namespace PMacFileSystem {

int16_t ResolveAliasFile(const GPathName& path, GPathName& resolved, bool* aliasFlag)
{
    if (aliasFlag != nullptr)
        *aliasFlag = false;
    PMacFileRefScope hold(path);
    const Resolution resolution = Resolve(path);
    if (resolution.lookupFailed)
        return resolution.result;
    if (resolution.result == fnfErr) {
        resolved.Clear();
        if (aliasFlag != nullptr)
            *aliasFlag = true;
    } else if (resolution.result == 0) {
        resolved.SetFileRef(resolution.ref, true);
        if (aliasFlag != nullptr)
            *aliasFlag = resolution.wasAliased;
    }
    return resolution.result;
}

bool ResolveAlias(const GPathName& path, GPathName& resolved)
{
    GExceptionContextScope context(path.GetText());
    bool wasAlias = false;
    PMacThrowIfError(ResolveAliasFile(path, resolved, &wasAlias));
    return wasAlias;
}

bool IsFolder(const GPathName& path)
{
    GExceptionContextScope context(path.GetText());
    PMacFileRefScope hold(path);
    const Resolution resolution = Resolve(path);
    if (IsMissing(resolution.result))
        return false;
    PMacThrowIfError(resolution.result);
    return resolution.isFolder;
}

bool IsFile(const GPathName& path)
{
    GExceptionContextScope context(path.GetText());
    PMacFileRefScope hold(path);
    const Resolution resolution = Resolve(path);
    if (IsMissing(resolution.result))
        return !resolution.lookupFailed;  // a link whose target is gone counts as a file
    if (resolution.result == errFSNotAFolder)
        return false;
    PMacThrowIfError(resolution.result);
    return !resolution.isFolder;
}

bool IsAlias(const GPathName& path)
{
    GExceptionContextScope context(path.GetText());
    PMacFileRefScope hold(path);
    int16_t result = 0;
    FSRef* ref = path.TryGetFileRef(result);
    if (IsMissing(result))
        return false;
    PMacThrowIfError(result);
    Boolean isAlias = false;
    Boolean isFolder = false;
    result = GCallOnMainThread(&FSIsAliasFile, static_cast<const FSRef*>(ref), &isAlias, &isFolder);
    if (IsMissing(result))
        return false;
    PMacThrowIfError(result);
    return isAlias != 0;
}

void ReadSymbolicLink(const GPathName& path, GPathName& target)
{
    target.Clear();
    std::string bytes;
    GString text;
    if (!ReadLinkBytes(path, bytes) || !GPathTextFromUTF8(bytes.data(), bytes.size(), text))
        return;
    target.SetPathText(text);  // kept exactly: "a/../b" is not "b" when "a" is a link
}

GPathName GetAliasTarget(const GPathName& path)
{
    GExceptionContextScope context(path.GetText());
    PMacFileRefScope hold(path);
    GPathName target;
    int16_t result = 0;
    if (FSRef* ref = path.TryGetFileRef(result)) {
        FSRef resolved = *ref;
        Boolean isFolder = false;
        Boolean wasAliased = false;
        result = GCallOnMainThread(&FSResolveAliasFile, &resolved, Boolean(true), &isFolder, &wasAliased);
        if (result == 0)
            target.SetFileRef(resolved, true);
        else if (result == fnfErr && IsSymbolicLink(path))
            ReadSymbolicLink(path, target);
        else if (result == fnfErr)
            target = GCallOnMainThread(&ReadAliasRecordPath, static_cast<const FSRef&>(*ref));
    }
    if (!target.IsEmpty() && target.IsRelative())
        target = GPathName(path.GetParent(), target);
    return target.IsEmpty() ? path : target;
}

GPathName ReadAliasRecordPath(const FSRef& ref)
{
    GPathName path;
    const ResFileRefNum file = FSOpenResFile(&ref, fsRdPerm);
    if (file == kResFileNotOpened)
        return path;
    if (Handle record = Get1Resource(kAliasResourceType, 0)) {
        CFStringRef text = nullptr;
        if (FSCopyAliasInfo(reinterpret_cast<AliasHandle>(record), nullptr, nullptr, &text, nullptr, nullptr) == 0 &&
            text != nullptr) {
            const CFHolder holder(text);
            std::vector<UniChar> units(size_t(CFStringGetLength(text)));
            const CFIndex length = CFStringGetBytes(
                text, CFRangeMake(0, CFIndex(units.size())), kCFStringEncodingUnicode, 0, false,
                reinterpret_cast<uint8_t*>(units.data()), CFIndex(units.size() * sizeof(UniChar)), nullptr);
            path.SetPlatformPath(GPathTextOf(std::u16string(units.begin(), units.begin() + length)));
        }
    }
    CloseResFile(file);
    return path;
}

bool IsInvisible(const GPathName& path)
{
    GExceptionContextScope context(path.GetText());
    std::u16string name;
    GPathUnitsOf(path.GetName(), name);
    if (!name.empty() && name[0] == u'.')
        return true;
    PMacFileRefScope hold(path);
    FSCatalogInfo info;
    ReadCatalogInfo(path, kFSCatInfoFinderInfo, info);
    return (FinderFlagsOf(info) & kInvisibleFlag) != 0;
}

bool IsPackage(const GPathName& path)
{
    GExceptionContextScope context(path.GetText());
    PMacFileRefScope hold(path);
    GPathName resolved;
    PMacFileRefScope holdResolved(resolved);
    ResolveAlias(path, resolved);
    if (!IsFolder(resolved))
        return false;
    const GString extension = path.GetExtension();
    for (const char* package : kPackageExtensions) {
        if (extension == GString(package))
            return true;
    }
    FSCatalogInfo info;
    ReadCatalogInfo(resolved, kFSCatInfoFinderInfo, info);
    if ((FinderFlagsOf(info) & kHasBundleFlag) != 0)
        return true;
    return IsFile(GPathName(resolved, GPathName("Contents/PkgInfo")));
}

int GetWriteState(const GPathName& path)
{
    GExceptionContextScope context(path.GetText());
    PMacFileRefScope hold(path);
    FSCatalogInfo info;
    ReadCatalogInfo(path, kFSCatInfoNodeFlags | kFSCatInfoVolume, info);
    if ((info.nodeFlags & kFSNodeLockedMask) != 0)
        return kWriteStateItemLocked;
    FSVolumeInfo volume;
    PMacThrowIfError(FSGetVolumeInfo(info.volume, 0, nullptr, kFSVolInfoFlags, &volume, nullptr, nullptr));
    if ((volume.flags & kFSVolFlagSoftwareLockedMask) != 0)
        return kWriteStateVolumeSoftwareLocked;
    if ((volume.flags & kFSVolFlagHardwareLockedMask) != 0)
        return kWriteStateVolumeHardwareLocked;
    return kWriteStateWritable;
}

bool IsFileInUse(const GPathName& path)
{
    GExceptionContextScope context(path.GetText());
    PMacFileRefScope hold(path);
    GPathName resolved;
    PMacFileRefScope holdResolved(resolved);  // before the resolution, so that it keeps the reference
    ResolveAlias(path, resolved);
    const int state = GetWriteState(resolved);
    if (state == kWriteStateVolumeSoftwareLocked || state == kWriteStateVolumeHardwareLocked)
        return true;
    const FSRef* item = resolved.GetFileRef();
    int16_t iterator = 0;
    for (;;) {
        FSRef forkItem;
        const int16_t result = FSGetForkCBInfo(0, 0, &iterator, nullptr, nullptr, &forkItem, nullptr);
        if (result == errFSNoMoreItems)
            break;
        PMacThrowIfError(result);
        if (FSCompareFSRefs(&forkItem, item) == 0)
            return true;
    }
    return PUNIXIsFileLocked(resolved);
}

GFileType* GetFileType(const GPathName& path)
{
    GExceptionContextScope context(path.GetText());
    PMacFileRefScope hold(path);
    const Resolution resolution = Resolve(path);
    if (IsMissing(resolution.result) || resolution.result == errFSNotAFolder)
        return FileTypeForCodes(path.GetExtension(), nullptr);
    PMacThrowIfError(resolution.result);
    FSCatalogInfo info;
    PMacThrowIfError(FSGetCatalogInfo(&resolution.ref, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr));
    return FileTypeForCodes(path.GetExtension(), info.finderInfo);
}

}  // namespace PMacFileSystem
