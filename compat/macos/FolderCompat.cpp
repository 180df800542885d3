// Implements folder searches over the XDG base folders and the environment, creating a folder on
// request with every missing folder on the way.

#include "FolderCompat.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

enum class Domain { kUser, kLocal, kAny };

struct FolderRule {
    Domain domain;
    OSType type;
    std::string (*path)();
};

// An absolute setting of the environment; empty when unset, empty or relative.
std::string AbsoluteSetting(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::string HomeFolder()
{
    std::string home = AbsoluteSetting("HOME");
    if (!home.empty())
        return home;
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    return "/";
}

std::string Below(const std::string& folder, const char* relative)
{
    return folder == "/" ? "/" + std::string(relative) : folder + "/" + relative;
}

std::string UserConfigFolder()
{
    const std::string setting = AbsoluteSetting("XDG_CONFIG_HOME");
    return setting.empty() ? Below(HomeFolder(), ".config") : setting;
}

std::string UserDataFolder()
{
    const std::string setting = AbsoluteSetting("XDG_DATA_HOME");
    return setting.empty() ? Below(HomeFolder(), ".local/share") : setting;
}

// The first absolute entry of the colon-separated list in the setting, else the fallback.
std::string FirstSharedFolder(const char* setting, const char* fallback)
{
    const char* value = std::getenv(setting);
    const std::string list = value != nullptr ? value : "";
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = std::min(list.find(':', start), list.size());
        const std::string entry = list.substr(start, end - start);
        if (!entry.empty() && entry[0] == '/')
            return entry;
        start = end + 1;
    }
    return fallback;
}

std::string SharedConfigFolder()
{
    return FirstSharedFolder("XDG_CONFIG_DIRS", "/etc/xdg");
}

std::string SharedDataFolder()
{
    return FirstSharedFolder("XDG_DATA_DIRS", "/usr/local/share");
}

std::string SystemFolder()
{
    return "/usr";
}

std::string TrashFolder()
{
    return Below(UserDataFolder(), "Trash/files");
}

std::string TemporaryFolder()
{
    return "/tmp";
}

const FolderRule kFolderRules[] = {
    {Domain::kUser, kPreferencesFolderType, UserConfigFolder},
    {Domain::kUser, kApplicationSupportFolderType, UserDataFolder},
    {Domain::kLocal, kPreferencesFolderType, SharedConfigFolder},
    {Domain::kLocal, kApplicationSupportFolderType, SharedDataFolder},
    {Domain::kLocal, kSystemFolderType, SystemFolder},
    {Domain::kAny, kTrashFolderType, TrashFolder},
    {Domain::kAny, kTemporaryFolderType, TemporaryFolder},
};

bool InDomain(FSVolumeRefNum vRefNum, Domain domain)
{
    switch (domain) {
    case Domain::kUser:
        return vRefNum == kUserDomain;
    case Domain::kLocal:
        return vRefNum == kLocalDomain;
    case Domain::kAny:
        return true;
    }
    return false;
}

// mkdir -p: each missing folder on the way is made; one made meanwhile by someone else is fine.
int MakeFolders(const std::string& path)
{
    struct stat status;
    if (stat(path.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        if (int error = MakeFolders(path.substr(0, slash)))
            return error;
    }
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

}  // namespace

bool FSCompatFolderPath(FSVolumeRefNum vRefNum, OSType folderType, std::string& path)
{
    for (const FolderRule& rule : kFolderRules) {
        if (rule.type == folderType && InDomain(vRefNum, rule.domain)) {
            path = rule.path();
            return true;
        }
    }
    return false;
}

OSErr FSFindFolder(FSVolumeRefNum vRefNum, OSType folderType, Boolean createFolder, FSRef* foundRef)
{
    if (foundRef == nullptr)
        return paramErr;
    std::string path;
    if (!FSCompatFolderPath(vRefNum, folderType, path))
        return fnfErr;
    if (createFolder) {
        if (int error = MakeFolders(path))
            return FSCompatErrorFromErrno(error);
    }
    return FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), foundRef, nullptr);
}
