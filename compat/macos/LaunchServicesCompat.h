#pragma once

#include <cstdint>

#include "CFStringCompat.h"
#include "CFURLCompat.h"

// Launch Services' kind names of documents. No application database exists here, so every
// question is answered with "no kind name".

typedef int32_t OSStatus;
typedef uint32_t OSType;

enum : OSType { kLSUnknownType = 0, kLSUnknownCreator = 0 };
enum : OSStatus { kLSApplicationNotFoundErr = -10814 };

// kLSApplicationNotFoundErr, and *outKindString null, for every type, creator and extension.
OSStatus LSCopyKindStringForTypeInfo(OSType inType, OSType inCreator, CFStringRef inExtension,
                                     CFStringRef* outKindString);

// ---- Item information ----

typedef uint32_t LSRequestedInfo;
typedef uint32_t LSItemInfoFlags;
enum : LSRequestedInfo { kLSRequestAllFlags = 0x00000010 };
enum : LSItemInfoFlags {
    kLSItemInfoIsPlainFile = 0x00000001,
    kLSItemInfoIsPackage = 0x00000002,
    kLSItemInfoIsContainer = 0x00000008,
    kLSItemInfoIsAliasFile = 0x00000010,
    kLSItemInfoIsSymlink = 0x00000020,
};

struct LSItemInfoRecord {
    LSItemInfoFlags flags;
    OSType filetype;
    OSType creator;
    CFStringRef extension;  // never filled here
};

// The item's flags (the item itself: a symbolic link is an alias, not what it points at). A folder
// is a package when its extension is a package extension or its Finder flags carry the bundle bit.
// fnfErr (-43) for a missing item.
OSStatus LSCopyItemInfoForURL(CFURLRef inURL, LSRequestedInfo inWhichInfo, LSItemInfoRecord* outItemInfo);
