// Implements file URLs made from file references, and their POSIX paths as strings.

#include "CFURLCompat.h"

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
    return CFStringCreateWithBytes(kCFAllocatorDefault, bytes, CFIndex(url->path.size()), kCFStringEncodingUTF8,
                                   false);
}
