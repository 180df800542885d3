#pragma once

#include "compat/macos/BundleCompat.h"

class GPathName;

// The macOS file layer's application and system folder locations (the platform half of the
// special folders). Nothing here checks that a folder exists; only the folder searches create
// the folder they find.
namespace PMacFileSystem {

// Folder searches (made when missing); the platform's error is thrown.
void GetLocalPreferencesFolder(GPathName& path);
void GetUserPreferencesFolder(GPathName& path);
void GetUserApplicationSupportFolder(GPathName& path);
void GetSystemFolder(GPathName& path);

// The main bundle goes to `bundle` also when the rest fails. kErrApplicationRootNotFound when it has no folder.
void GetMainBundlePath(GPathName& path, CFBundleRef& bundle);
// The running program's file as the kernel records it; kErrApplicationRootNotFound when it cannot be read.
void GetProcessExecutablePath(GPathName& path);
// Whether the bundle names the path's last component as its executable (case matters).
bool IsBundleExecutable(CFBundleRef bundle, const GPathName& path);
// The application package, or the program file when it runs outside one.
void GetApplicationPath(GPathName& path);
// The file of the loaded image that holds this library's code.
void GetImagePath(GPathName& path);
// The resources folder of the package, or "Resources" beside a plain program. kErrBundleNotFound without a
// main bundle; empty when a package's resources folder is missing.
void GetBaseDataFolder(GPathName& path);
void GetTempFolder(GPathName& path);   // "/tmp"
void GetDebugFolder(GPathName& path);  // "TalmeroDebug" in "/tmp" (not created)

}  // namespace PMacFileSystem
