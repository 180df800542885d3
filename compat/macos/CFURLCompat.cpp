// Implements file URLs made from file references, and their POSIX paths as strings.

#include "CFURLCompat.h"

#include <unistd.h>

#include <vector>

#include "CFStringAccessCompat.h"

CFURLRef CFURLCreateFromFSRef(CFAllocatorRef, const FSRef* ref)
{
    const std::string* path = FSCompatPathOfRef(ref);
    if (path == nullptr)
        return nullptr;
    auto* url = new CFURLObject;
    url->path = *path;
    return url;
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle pathStyle)
{
    if (url == nullptr || pathStyle != kCFURLPOSIXPathStyle)
        return nullptr;
    const auto* bytes = reinterpret_cast<const uint8_t*>(url->path.data());
    return CFStringCreateWithBytes(kCFAllocatorDefault, bytes, CFIndex(url->path.size()), kCFStringEncodingUTF8, false);
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle pathStyle, bool)
{
    if (filePath == nullptr || pathStyle != kCFURLPOSIXPathStyle)
        return nullptr;
    const CFIndex length = CFStringGetLength(filePath);
    std::vector<UniChar> units(size_t(length) + 1);
    CFStringGetCharacters(filePath, CFRangeMake(0, length), units.data());
    std::string path;
    if (length == 0 || FSCompatPathToPosix(units.data(), size_t(length), path) != 0)
        return nullptr;
    if (path[0] != '/') {
        char* folder = getcwd(nullptr, 0);
        if (folder == nullptr)
            return nullptr;
        path = std::string(folder) + (folder[1] != '\0' ? "/" : "") + path;
        free(folder);
    }
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    auto* url = new CFURLObject;
    url->path = path;
    return url;
}
