#include "GFileSystem.h"
#include "base/core/GHashTable.h"
#include "GPathName.h"
#include "PMacFileSystemFolders.h"

// Special folders by id: the platform's locations and folders named below them, cached per id.

namespace {

struct SpecialFolderRule {
    int32_t id;
    void (*platform)(GPathName&);  // the base path from the platform; null: special folder baseID
    int32_t baseID;
    const char* name;  // appended to the base path, or null
};

const SpecialFolderRule kSpecialFolderRules[] = {
    {-1, PMacFileSystem::GetSystemFolder, 0, nullptr},
    {-2, PMacFileSystem::GetTempFolder, 0, nullptr},
    {-3, PMacFileSystem::GetLocalPreferencesFolder, 0, nullptr},
    {-4, PMacFileSystem::GetUserPreferencesFolder, 0, nullptr},
    {-5, PMacFileSystem::GetApplicationPath, 0, nullptr},
    {-6, PMacFileSystem::GetImagePath, 0, nullptr},
    {-7, PMacFileSystem::GetSystemFolder, 0, nullptr},
    {-8, PMacFileSystem::GetUserApplicationSupportFolder, 0, nullptr},
    {7, nullptr, 11, "CMap"},
    {11, PMacFileSystem::GetBaseDataFolder, 0, nullptr},
    {21, nullptr, 11, "FontMetrics"},
    {22, nullptr, 11, "Lng"},
    {23, nullptr, 11, "ICC"},
    {33, PMacFileSystem::GetLocalPreferencesFolder, 0, "Talmero Prefs Folder"},
    {35, PMacFileSystem::GetUserPreferencesFolder, 0, "Talmero Prefs Folder"},
    {52, nullptr, 11, "xml"},
    {53, nullptr, -8, "Talmero"},
    {54, nullptr, 11, "Artwork"},
};

GHashTable<int32_t, GPathName>& Cache()
{
    static GHashTable<int32_t, GPathName> cache;
    return cache;
}

GHashTable<int32_t, GPathName>& loadTimeCache = Cache();

GPathName Compute(int32_t id)
{
    GPathName path;
    for (const SpecialFolderRule& rule : kSpecialFolderRules) {
        if (rule.id != id)
            continue;
        if (rule.platform != nullptr)
            rule.platform(path);
        else
            path = GFileSystem::GetSpecialFolder(rule.baseID);
        if (rule.name != nullptr)
            path.Append(GPathName(rule.name));
        break;
    }
    return path;
}

}  // namespace

namespace GFileSystem {

void SetSpecialFolder(int32_t id, const GPathName& path)
{
    Cache().Set(id, path);
}

GPathName GetSpecialFolder(int32_t id)
{
    if (const GPathName* cached = Cache().Find(id))
        return *cached;
    const GPathName path = Compute(id);
    Cache().Set(id, path);
    return path;
}

void ClearSpecialFolders()
{
    Cache().Clear();
}

}  // namespace GFileSystem
