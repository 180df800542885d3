#pragma once

#include <string>

#include "CFStringCompat.h"
#include "FileRefCompat.h"

// File URLs: the path of an item as a platform string.

struct CFURLObject : CFObject {
    std::string path;  // absolute, the bytes of the path on disk
};
typedef const CFURLObject* CFURLRef;

typedef long CFURLPathStyle;
enum : CFURLPathStyle { kCFURLPOSIXPathStyle = 0 };

// The URL of the item a reference names; null for an empty reference.
CFURLRef CFURLCreateFromFSRef(CFAllocatorRef allocator, const FSRef* ref);
// The URL's POSIX path (a folder's without a trailing "/", the root "/"); null for another style
// and for a path that is not UTF-8.
CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle pathStyle);

// The URL of a POSIX path (a relative one is taken from the working folder); null for another
// style, and for a path that is not whole UTF-16 or holds a zero unit. The item need not exist.
CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef allocator, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       bool isDirectory);
