// Implements the main bundle: found from the executable's path, with its package or folder, its
// executable name and its resources folder.

#include "BundleCompat.h"

#include <unistd.h>

#include <memory>
#include <mutex>
#include <vector>

#include "CFStringAccessCompat.h"
#include "compat/posix/PosixIO.h"
#include "ProcessCompat.h"

namespace {

using PosixIO::BaseNameOf;
using PosixIO::ParentOf;

CFURLRef MakeURL(const std::string& path)
{
    if (path.empty())
        return nullptr;
    auto* url = new CFURLObject;
    url->path = path;
    return url;
}

CFStringRef MakeString(const std::string& utf8)
{
    return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const uint8_t*>(utf8.data()),
                                   CFIndex(utf8.size()), kCFStringEncodingUTF8, false);
}

std::unique_ptr<CFBundleObject> BundleOfExecutable(const std::string& executable)
{
    auto bundle = std::make_unique<CFBundleObject>();
    bundle->executablePath = executable;
    const std::string folder = ParentOf(executable);
    const std::string contents = ParentOf(folder);
    const bool inPackage = BaseNameOf(folder) == "MacOS" && BaseNameOf(contents) == "Contents" && contents != "/";
    if (inPackage) {
        bundle->bundlePath = ParentOf(contents);
        bundle->resourcesPath = contents + "/Resources";
        bundle->executableName = MakeString(BaseNameOf(executable));
    } else {
        bundle->bundlePath = folder;
        bundle->resourcesPath = folder;
    }
    return bundle;
}

struct MainBundleState {
    std::mutex mutex;
    bool injected = false;
    std::string injectedPath;
    CFBundleObject* current = nullptr;
    // Every bundle handed out stays alive, because callers hold them without taking a reference.
    std::vector<std::unique_ptr<CFBundleObject>> made;
};

MainBundleState& State()
{
    static MainBundleState state;
    return state;
}

}  // namespace

const CFStringRef kCFBundleExecutableKey = CFStringMakeConstantString("CFBundleExecutable");

CFBundleObject::~CFBundleObject()
{
    if (executableName != nullptr)
        CFRelease(executableName);
}

CFBundleRef CFBundleGetMainBundle()
{
    MainBundleState& state = State();
    std::lock_guard<std::mutex> hold(state.mutex);
    if (state.current != nullptr)
        return state.current;
    std::string executable = state.injectedPath;
    if (!state.injected && !ProcessCompatGetExecutablePath(int32_t(getpid()), executable))
        return nullptr;
    if (executable.empty() || executable[0] != '/')
        return nullptr;
    state.made.push_back(BundleOfExecutable(executable));
    state.current = state.made.back().get();
    return state.current;
}

void CFBundleCompatSetExecutablePath(const std::string* path)
{
    MainBundleState& state = State();
    std::lock_guard<std::mutex> hold(state.mutex);
    state.injected = path != nullptr;
    state.injectedPath = path != nullptr ? *path : std::string();
    state.current = nullptr;
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle)
{
    return bundle != nullptr ? MakeURL(bundle->bundlePath) : nullptr;
}

CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle)
{
    return bundle != nullptr ? MakeURL(bundle->executablePath) : nullptr;
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle)
{
    return bundle != nullptr ? MakeURL(bundle->resourcesPath) : nullptr;
}

CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key)
{
    if (bundle == nullptr || key == nullptr || bundle->executableName == nullptr)
        return nullptr;
    const CFIndex length = CFStringGetLength(key);
    if (length != CFStringGetLength(kCFBundleExecutableKey))
        return nullptr;
    std::u16string wanted(size_t(length), u'\0');
    std::u16string known(size_t(length), u'\0');
    CFStringGetCharacters(key, CFRangeMake(0, length), reinterpret_cast<UniChar*>(&wanted[0]));
    CFStringGetCharacters(kCFBundleExecutableKey, CFRangeMake(0, length), reinterpret_cast<UniChar*>(&known[0]));
    return wanted == known ? bundle->executableName : nullptr;
}

Boolean CFURLGetFSRef(CFURLRef url, FSRef* fsRef)
{
    if (url == nullptr || fsRef == nullptr)
        return false;
    return FSPathMakeRef(reinterpret_cast<const uint8_t*>(url->path.c_str()), fsRef, nullptr) == 0;
}
