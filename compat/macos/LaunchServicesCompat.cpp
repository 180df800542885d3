#include "LaunchServicesCompat.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <strings.h>

#include "FileMetadataCompat.h"

OSStatus LSCopyKindStringForTypeInfo(OSType, OSType, CFStringRef, CFStringRef* outKindString)
{
    if (outKindString != nullptr)
        *outKindString = nullptr;
    return kLSApplicationNotFoundErr;
}

namespace {

// Folder extensions that make a folder a package.
const char* const kPackageExtensions[] = {
    "app", "bundle", "framework", "plugin", "kext", "pkg", "mpkg", "rtfd", "component", "appex", "xpc", "qlgenerator",
};
constexpr uint16_t kHasBundleFlag = 0x2000;
constexpr size_t kFinderFlagsOffset = 8;

bool HasPackageExtension(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return false;
    for (const char* extension : kPackageExtensions) {
        if (strcasecmp(name.c_str() + dot + 1, extension) == 0)
            return true;
    }
    return false;
}

bool HasBundleFlag(const std::string& path)
{
    FSCompatMetadata metadata;
    FSCompatReadMetadata(path, false, metadata);
    uint16_t flags;
    std::memcpy(&flags, metadata.finderInfo + kFinderFlagsOffset, sizeof flags);
    return (flags & kHasBundleFlag) != 0;
}

}  // namespace

OSStatus LSCopyItemInfoForURL(CFURLRef inURL, LSRequestedInfo inWhichInfo, LSItemInfoRecord* outItemInfo)
{
    if (inURL == nullptr || outItemInfo == nullptr)
        return paramErr;
    struct stat status;
    if (lstat(inURL->path.c_str(), &status) != 0)
        return FSCompatErrorFromErrno(errno);
    LSItemInfoRecord info{};
    if ((inWhichInfo & kLSRequestAllFlags) != 0) {
        if (S_ISLNK(status.st_mode))
            info.flags = kLSItemInfoIsSymlink | kLSItemInfoIsAliasFile;
        else if (S_ISDIR(status.st_mode))
            info.flags = kLSItemInfoIsContainer | (HasPackageExtension(inURL->path) || HasBundleFlag(inURL->path)
                                                       ? LSItemInfoFlags(kLSItemInfoIsPackage)
                                                       : 0u);
        else
            info.flags = kLSItemInfoIsPlainFile;
    }
    *outItemInfo = info;
    return 0;
}
