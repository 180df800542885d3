#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "compat/macos/FileRefCompat.h"

class GFileType;
class GPathName;
class GString;

// Helpers shared by the sources of the macOS file layer (not for other callers).
namespace PMacFileSystemSupport {

// Releases a platform object when the block ends, also when an exception leaves it.
struct CFReleaser {
    void operator()(CFTypeRef object) const { CFRelease(object); }
};
using CFHolder = std::unique_ptr<const CFObject, CFReleaser>;

constexpr uint16_t kFinderFlagsOffset = 8;  // in the Finder information of files and folders
constexpr uint16_t kInvisibleFlag = 0x4000;
constexpr uint16_t kHasBundleFlag = 0x2000;

// A name in the File Manager's form: UTF-16 with every ":" as "/". kErrBadName when it does not decode.
std::u16string FileManagerName(const GString& name);
// Reads the catalogue information of the item the path names; returns 0, or the result code of the
// lookup or of the call that failed.
int16_t GetCatalogInfo(const GPathName& path, FSCatalogInfoBitmap which, FSCatalogInfo& info);
// The same, with a failure thrown.
void ReadCatalogInfo(const GPathName& path, FSCatalogInfoBitmap which, FSCatalogInfo& info);
void WriteCatalogInfo(const GPathName& path, FSCatalogInfoBitmap which, const FSCatalogInfo& info);
uint16_t FinderFlagsOf(const FSCatalogInfo& info);
void SetFinderFlags(FSCatalogInfo& info, uint16_t flags);
// The folder a new item at the path goes into: the existing parent with its links resolved, or
// the parent made now (with its missing ancestors). A caller that holds `folder` keeps its reference.
void ParentForNewItem(const GPathName& path, GPathName& folder);
// Gives the file the type's Finder type and creator codes.
void SetFinderCodes(const GPathName& path, const GFileType& type);
// The link text exactly as stored; false when the path is no readable link.
bool ReadLinkBytes(const GPathName& path, std::string& text);
// The same for the link of that name in an open folder (AT_FDCWD: a path).
bool ReadLinkBytesAt(int folder, const char* name, std::string& text);
// The registry's record for an item's Finder information, which is null when the item does not
// exist. It is found by extension when there are no codes or they are creator 'LMAN' with type
// 'TEXT', otherwise by the codes.
GFileType* FileTypeForCodes(const GString& extension, const uint8_t* finderInfo);
// Caches a newly made item's reference on the path while it is held (the text stays).
void CacheNewRef(const GPathName& path, const FSRef& ref);

}  // namespace PMacFileSystemSupport
