// Implements this platform's folder locations: the platform's folder searches, the bundle and
// executable paths, and the base data, temporary and debug folders.

#include "PMacFileSystemFolders.h"

#include <unistd.h>

#include <string>

#include "compat/macos/CFArrayCompat.h"
#include "compat/macos/CFStringAccessCompat.h"
#include "compat/macos/FolderCompat.h"
#include "base/messages/GException.h"
#include "base/platform/GMainThread.h"
#include "GPathName.h"
#include "GPathText.h"
#include "compat/macos/LoaderCompat.h"
#include "PMacFileSystem.h"
#include "compat/macos/ProcessCompat.h"

namespace {

struct FolderSearch {
    FSVolumeRefNum domain;
    OSType type;
};

constexpr FolderSearch kLocalPreferences{kLocalDomain, kPreferencesFolderType};
constexpr FolderSearch kUserPreferences{kUserDomain, kPreferencesFolderType};
constexpr FolderSearch kUserApplicationSupport{kUserDomain, kApplicationSupportFolderType};
constexpr FolderSearch kSystem{kLocalDomain, kSystemFolderType};

void FindFolder(const FolderSearch& search, GPathName& path)
{
    FSRef ref;
    const OSErr result = GCallOnMainThread(FSFindFolder, search.domain, search.type, Boolean(kCreateFolder), &ref);
    PMacThrowIfError(result);
    path.SetFileRef(ref, true);
    path.ResetFileRef();
}

// A platform path's UTF-8 bytes; one that does not convert back to the same bytes is refused.
void SetPathFromUTF8(GPathName& path, const std::string& bytes)
{
    GString text;
    if (!GPathTextFromUTF8(bytes.data(), bytes.size(), text))
        throw GSimpleException(kErrBadName);
    path.SetPath(text);
}

// Sets path to the item the URL names; false when it names none. The URL is released either way.
bool TakeURLPath(CFURLRef url, GPathName& path)
{
    if (url == nullptr)
        return false;
    FSRef ref;
    const bool found = CFURLGetFSRef(url, &ref);
    CFRelease(url);
    if (found)
        path.SetFileRef(ref, true);
    return found;
}

std::u16string UnitsOf(CFStringRef string)
{
    const CFIndex length = CFStringGetLength(string);
    std::u16string units(size_t(length), u'\0');
    if (length > 0)
        CFStringGetCharacters(string, CFRangeMake(0, length), reinterpret_cast<UniChar*>(&units[0]));
    return units;
}

}  // namespace

namespace PMacFileSystem {

void GetLocalPreferencesFolder(GPathName& path)
{
    FindFolder(kLocalPreferences, path);
}

void GetUserPreferencesFolder(GPathName& path)
{
    FindFolder(kUserPreferences, path);
}

void GetUserApplicationSupportFolder(GPathName& path)
{
    FindFolder(kUserApplicationSupport, path);
}

void GetSystemFolder(GPathName& path)
{
    FindFolder(kSystem, path);
}

void GetMainBundlePath(GPathName& path, CFBundleRef& bundle)
{
    bundle = CFBundleGetMainBundle();
    if (bundle == nullptr || !TakeURLPath(CFBundleCopyBundleURL(bundle), path))
        throw GSimpleException(kErrApplicationRootNotFound);
}

void GetProcessExecutablePath(GPathName& path)
{
    std::string executable;
    if (!ProcessCompatGetExecutablePath(int32_t(getpid()), executable))
        throw GSimpleException(kErrApplicationRootNotFound);
    SetPathFromUTF8(path, executable);
}

bool IsBundleExecutable(CFBundleRef bundle, const GPathName& path)
{
    const CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(bundle, kCFBundleExecutableKey);
    if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID())
        return false;
    std::u16string name;
    return GPathUnitsOf(path.GetName(), name) && UnitsOf(static_cast<CFStringRef>(value)) == name;
}

void GetApplicationPath(GPathName& path)
{
    GPathName bundlePath;
    CFBundleRef bundle = nullptr;
    GetMainBundlePath(bundlePath, bundle);
    if (!TakeURLPath(CFBundleCopyExecutableURL(bundle), path))
        GetProcessExecutablePath(path);
    if (IsBundleExecutable(bundle, path) && IsPackage(bundlePath))
        path = bundlePath;
}

void GetImagePath(GPathName& path)
{
    std::string image;
    if (LoaderCompatImageFile(reinterpret_cast<const void*>(&GetImagePath), image))
        SetPathFromUTF8(path, image);
    else
        GetApplicationPath(path);
}

void GetBaseDataFolder(GPathName& path)
{
    path.Clear();
    CFBundleRef bundle = CFBundleGetMainBundle();
    if (bundle == nullptr)
        throw GSimpleException(kErrBundleNotFound);
    GPathName bundlePath;
    if (!TakeURLPath(CFBundleCopyBundleURL(bundle), bundlePath))
        throw GSimpleException(kErrApplicationRootNotFound);
    if (!IsPackage(bundlePath)) {
        path = bundlePath;
        path.Append(GPathName("Resources"));
        return;
    }
    if (!TakeURLPath(CFBundleCopyResourcesDirectoryURL(bundle), path))
        path.Clear();
}

void GetTempFolder(GPathName& path)
{
    path = GPathName("/tmp");
}

void GetDebugFolder(GPathName& path)
{
    path = GPathName("/tmp");
    if (IsFile(path))
        path.SetName(GString("TalmeroDebug"));
    else
        path.Append(GPathName("TalmeroDebug"));
}

}  // namespace PMacFileSystem
