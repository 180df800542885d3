#pragma once

#include <cstdint>

#include "CFStringCompat.h"
#include "FileRefCompat.h"

// The Resource Manager calls that read a Finder alias record. Symbolic links stand for aliases
// here and no alias record is kept: a resource file never opens (ResError gives resFNotFound), so
// an alias record is never found.

typedef int16_t ResFileRefNum;
typedef uint32_t ResType;
typedef int32_t OSStatus;
typedef char** Handle;
typedef uint32_t FSAliasInfoBitmap;
struct AliasRecord;
typedef AliasRecord** AliasHandle;
struct FSAliasInfo;

enum : OSErr { resFNotFound = -193 };
constexpr ResFileRefNum kResFileNotOpened = -1;

ResFileRefNum FSOpenResFile(const FSRef* ref, int8_t permission);
OSErr ResError();
Handle Get1Resource(ResType type, int16_t id);
void CloseResFile(ResFileRefNum refNum);
// The target's stored path; paramErr for anything but an alias record.
OSStatus FSCopyAliasInfo(AliasHandle alias, HFSUniStr255* targetName, HFSUniStr255* volumeName, CFStringRef* pathString,
                         FSAliasInfoBitmap* whichInfo, FSAliasInfo* info);
