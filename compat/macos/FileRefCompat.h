#pragma once

#include <cstdint>
#include <string>

#include "CFBaseCompat.h"
#include "FileErrorsCompat.h"

// File references: the File Manager's handles to existing items, over POSIX paths.

typedef unsigned char Boolean;
typedef unsigned long UniCharCount;
typedef uint32_t TextEncoding;
typedef int16_t FSVolumeRefNum;
typedef uint32_t FSCatalogInfoBitmap;

struct FSCompatItem;

// One existing item: made from one lstat of its path (links inside the path are followed, a link
// as the last component is not) and named by its device and inode. Its path is absolute and its
// folders are free of links. Copies share the item's record; the bytes of a reference may be moved
// (the library's tables move their elements that way). A default reference names nothing.
struct FSRef {
    FSRef() = default;
    FSRef(const FSRef& other);
    FSRef& operator=(const FSRef& other);
    ~FSRef();

    const FSCompatItem* item = nullptr;
};

// A name as the File Manager gives it: UTF-16, with "/" where the name on disk has ":".
struct HFSUniStr255 {
    uint16_t length;
    UniChar unicode[255];
};

// Seconds since 1 January 1904 UTC and 1/65536 fractions.
struct UTCDateTime {
    uint16_t highSeconds;
    uint32_t lowSeconds;
    uint16_t fraction;
};

struct FSPermissionInfo {
    uint32_t userID;
    uint32_t groupID;
    uint16_t mode;  // st_mode, type bits included
};

struct FSCatalogInfo {
    uint16_t nodeFlags;
    FSVolumeRefNum volume;
    uint32_t parentDirID;  // 1 for a volume's root folder
    uint32_t nodeID;       // 2 for a volume's root folder
    UTCDateTime createDate;
    UTCDateTime contentModDate;
    UTCDateTime attributeModDate;
    UTCDateTime accessDate;
    UTCDateTime backupDate;
    FSPermissionInfo permissions;
    uint8_t finderInfo[16];
    uint8_t extFinderInfo[16];
    uint64_t dataLogicalSize;
    uint64_t dataPhysicalSize;
    uint64_t rsrcLogicalSize;
    uint64_t rsrcPhysicalSize;
};

enum : FSCatalogInfoBitmap {
    kFSCatInfoNone = 0,
    kFSCatInfoNodeFlags = 0x00000002,
    kFSCatInfoVolume = 0x00000004,
    kFSCatInfoParentDirID = 0x00000008,
    kFSCatInfoNodeID = 0x00000010,
    kFSCatInfoCreateDate = 0x00000020,
    kFSCatInfoContentMod = 0x00000040,
    kFSCatInfoAttrMod = 0x00000080,
    kFSCatInfoAccessDate = 0x00000100,
    kFSCatInfoBackupDate = 0x00000200,
    kFSCatInfoPermissions = 0x00000400,
    kFSCatInfoFinderInfo = 0x00000800,
    kFSCatInfoFinderXInfo = 0x00001000,
    kFSCatInfoDataSizes = 0x00004000,
    kFSCatInfoRsrcSizes = 0x00008000,
    kFSCatInfoAllDates = 0x000003E0,
};

enum : uint16_t {
    kFSNodeLockedMask = 0x0001,
    kFSNodeIsDirectoryMask = 0x0010,
};

constexpr TextEncoding kTextEncodingUnknown = 0xFFFF;

// The item at a UTF-8 path (relative paths start at the working folder). bdNamErr for bytes that
// are not UTF-8.
OSErr FSPathMakeRef(const uint8_t* path, FSRef* ref, Boolean* isDirectory);

// The item of a name (the File Manager's form) in a folder. A name holding ":" or a zero unit, or
// one that is not whole UTF-16, is refused with bdNamErr; "", "." and ".." name the folder itself
// and its parent, as in a POSIX path. errFSNotAFolder when the parent is no folder.
OSErr FSMakeFSRefUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                         TextEncoding textEncodingHint, FSRef* newRef);

// Replaces the reference of a symbolic link by its target's (chains are always followed); fnfErr
// when the target is missing. Another item's reference stays as it is.
OSErr FSResolveAliasFile(FSRef* theRef, Boolean resolveAliasChains, Boolean* targetIsFolder, Boolean* wasAliased);

struct FSSpec;
// Catalogue information of the item (outputs may be null; fsSpec must be). fnfErr when the item is
// gone or another item has taken its path; bdNamErr when its name is not UTF-8. The parent of a
// volume's root folder is an empty reference.
OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef);

// 0 when both name the same item (device and inode), else errFSRefsDifferent.
OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2);

// ---- Shared by the calls of the file stand-in ----

// The item's path (UTF-8 bytes as on disk); null for an empty reference.
const std::string* FSCompatPathOfRef(const FSRef* ref);
// The reference of the item at `path`, whose folders must be free of links (one lstat).
OSErr FSCompatMakeRef(const std::string& path, FSRef* ref);
// The reference of the item an absolute path names, as a walk through its names finds it: links
// inside the path are followed, a link as the last name is not; a path ending in "/", "." or ".."
// names that folder itself. The first failing name decides the result.
OSErr FSCompatResolvePath(const std::string& path, FSRef* ref);
// A name on disk in the File Manager's form (":" shown as "/"); bdNamErr when it is not UTF-8,
// errFSNameTooLong beyond 255 units.
OSErr FSCompatNameFromPosix(const std::string& posixName, HFSUniStr255& name);
// The same without the ":" exchange (for texts that are in the File Manager's form already).
OSErr FSCompatEncodeName(const std::string& utf8, HFSUniStr255& name);
// A File Manager name as the name on disk; bdNamErr as for FSMakeFSRefUnicode.
OSErr FSCompatNameToPosix(const UniChar* name, size_t length, std::string& posixName);
// A POSIX path's UTF-16 units as its UTF-8 bytes, names unchanged; bdNamErr when they are not
// whole UTF-16 or hold a zero unit.
OSErr FSCompatPathToPosix(const UniChar* path, size_t length, std::string& posixPath);
