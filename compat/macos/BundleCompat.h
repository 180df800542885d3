#pragma once

#include <string>

#include "CFStringCompat.h"
#include "CFURLCompat.h"

// The main bundle of the process, found from its executable's path: an executable in
// "<Name>/Contents/MacOS/" belongs to the package <Name>; any other belongs to the folder that
// holds it, as on the platform.

struct CFBundleObject : CFObject {
    std::string bundlePath;
    std::string executablePath;
    std::string resourcesPath;
    CFStringRef executableName = nullptr;  // the Info entry; null outside a package
    ~CFBundleObject() override;
};
typedef const CFBundleObject* CFBundleRef;

// The Info key of the executable's file name.
extern const CFStringRef kCFBundleExecutableKey;

// Not retained for the caller; null when the executable's path cannot be read.
CFBundleRef CFBundleGetMainBundle();
CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle);
// "Contents/Resources" of a package (whether it exists or not); a plain folder is its own.
CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);
// Only the executable key has a value, and only in a package: the executable's file name.
// Not retained for the caller.
CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);

// The reference of the item a file URL names; false when there is none.
Boolean CFURLGetFSRef(CFURLRef url, FSRef* fsRef);

// Test seam: the main bundle as for a program at this path (null: the process's own again).
void CFBundleCompatSetExecutablePath(const std::string* path);
