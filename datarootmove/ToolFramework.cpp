// Implements the tool's framework start and stop and its temporary folder. The folder lies in a
// place every user may write to, so a folder found there is trusted only when it is provably ours.
#include "ToolFramework.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/messages/GException.h"
#include "base/files/GFileSystem.h"
#include "base/core/GModules.h"
#include "base/files/GPathName.h"
#include "base/text/GString.h"
#include "base/text/GUTF8Encoding.h"
#include "base/messages/PUNIXSystemException.h"

namespace {

constexpr int32_t kTemporaryFilesFolder = -2;
constexpr mode_t kPrivateFolderMode = 0700;

GBuffer nativeBytes(const GPathName& path)
{
    return path.GetNativePath().ToBuffer(GUTF8Encoding::GetInstance());
}

// A real folder (not a link), owned by our user, not writable by group or others.
bool isOwnPrivateFolder(const char* path)
{
    struct stat info {};
    return ::lstat(path, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A new folder named after `path` with a unique suffix, made exclusively by mkdtemp.
GPathName freshFolderBeside(const GBuffer& path)
{
    GBuffer pattern(path.GetCString());
    pattern.Append(".XXXXXX");
    if (::mkdtemp(pattern.GetData()) == nullptr)
        throw PUNIXSystemException(errno);
    return GPathName(GString(pattern.GetCString(), GUTF8Encoding::GetInstance(), true));
}

}  // namespace

GPathName makeTemporaryFolder(const GString& name)
{
    const GPathName parent = GFileSystem::GetSpecialFolder(kTemporaryFilesFolder);
    if (!GFileSystem::IsFolder(parent))
        GFileSystem::CreateFolder(parent);
    GPathName folder(parent, GPathName(name));
    const GBuffer bytes = nativeBytes(folder);
    const bool made = ::mkdir(bytes.GetCString(), kPrivateFolderMode) == 0;
    const int error = errno;
    if (!made && error != EEXIST)
        throw PUNIXSystemException(error);
    if (!made && !isOwnPrivateFolder(bytes.GetCString()))
        folder = freshFolderBeside(bytes);
    GFileSystem::SetSpecialFolder(kTemporaryFilesFolder, folder);
    return folder;
}

bool startFramework(const GString& name)
{
    if (!GModulesInitialize())
        return false;
    if (name.IsEmpty())
        return true;
    try {
        makeTemporaryFolder(name);
        return true;
    } catch (const GException&) {
        return false;
    }
}

void stopFramework()
{
    GModulesTerminate();
}
