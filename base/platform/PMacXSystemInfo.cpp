// Implements this platform's system information: kernel settings by name, Gestalt answers, and
// version resources read from a file's resource fork, which is closed again after each read.

#include "PMacXSystemInfo.h"

#include <cstring>

#include "GMainThread.h"
#include "base/text/GUTF8Encoding.h"
#include "compat/macos/GestaltCompat.h"
#include "compat/macos/ResourceFileCompat.h"
#include "compat/macos/SysctlCompat.h"

namespace {

constexpr size_t kTextSettingSize = 256;              // a longer setting is cut
constexpr ResType kVersionResourceType = 0x76657273;  // 'vers'

// The file's resource fork as the current resource file for the scope's life; at its end the file
// that was current before is current again and the fork is closed.
class ResourceForkScope {
public:
    explicit ResourceForkScope(const GPathName& file) : previous_(GCallOnMainThread(&CurResFile))
    {
        opened_ = Open(file) == 0;
    }

    ~ResourceForkScope()
    {
        GCallOnMainThread(&UseResFile, previous_);
        if (opened_)
            GCallOnMainThread(&ResourceFileCompatClose, fork_);
    }

    ResourceForkScope(const ResourceForkScope&) = delete;
    ResourceForkScope& operator=(const ResourceForkScope&) = delete;

    bool IsOpen() const { return opened_; }
    ResFileRefNum GetFork() const { return fork_; }

private:
    int16_t Open(const GPathName& file)
    {
        HFSUniStr255 forkName{};
        const OSErr named = FSGetResourceForkName(&forkName);
        if (named != 0)
            return named;
        PMacFileRefScope hold(file);
        int16_t result = 0;
        const FSRef* ref = file.TryGetFileRef(result);
        if (ref == nullptr)
            return result;
        return FSOpenResourceFile(ref, forkName.length, forkName.unicode, fsRdPerm, &fork_);
    }

    ResFileRefNum previous_;
    ResFileRefNum fork_ = 0;
    bool opened_ = false;
};

// A version resource of the current resource file; one too short to hold a version counts as absent.
GVersionResource ReadVersionResource(int16_t id)
{
    GVersionResource resource;
    const Handle handle = GCallOnMainThread(&GetResource, kVersionResourceType, id);
    if (handle == nullptr || GetHandleSize(handle) < Size(sizeof resource.bytes))
        return resource;
    HLock(handle);
    std::memcpy(resource.bytes, *handle, sizeof resource.bytes);
    HUnlock(handle);
    resource.present = true;
    return resource;
}

template <class T>
T ReadNumberSetting(const char* key)
{
    T value = 0;  // a failed read leaves 0
    size_t size = sizeof value;
    sysctlbyname(key, &value, &size, nullptr, 0);
    return value;
}

}  // namespace

GString PMacXSystemInfo::ReadTextSetting(const char* key)
{
    char text[kTextSettingSize] = {};  // a failed read leaves the empty text
    size_t size = sizeof text;
    sysctlbyname(key, text, &size, nullptr, 0);
    return GString(text, int32_t(strnlen(text, sizeof text)), GUTF8Encoding::GetInstance(), false);
}

int32_t PMacXSystemInfo::ReadInt32Setting(const char* key)
{
    return ReadNumberSetting<int32_t>(key);
}

int64_t PMacXSystemInfo::ReadInt64Setting(const char* key)
{
    return ReadNumberSetting<int64_t>(key);
}

bool PMacXSystemInfo::AskGestalt(uint32_t selector, int32_t& response)
{
    return GCallOnMainThread(Gestalt, OSType(selector), &response) == noErr;
}

bool PMacXSystemInfo::ReadVersionResources(const GPathName& file, GVersionResource& first, GVersionResource& second)
{
    const ResourceForkScope fork(file);
    if (!fork.IsOpen())
        return false;
    GCallOnMainThread(&UseResFile, fork.GetFork());
    first = ReadVersionResource(1);
    second = ReadVersionResource(2);
    return true;
}
