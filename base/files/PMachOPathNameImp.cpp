// Implements the platform half of GPathName: the text questions about a path and the conversions
// between POSIX texts, file references, HFS texts and volume names.

#include "PMachOPathNameImp.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "compat/macos/CFURLCompat.h"
#include "compat/macos/FileVolumesCompat.h"
#include "base/messages/GException.h"
#include "base/platform/GMainThread.h"
#include "GPathName.h"
#include "GPathText.h"
#include "base/core/GTable.h"
#include "base/text/GTextUtilities.h"
#include "base/messages/PUNIXSystemException.h"

namespace {

constexpr uint32_t kRootParentID = 1;  // the parent id of a volume's root folder
constexpr size_t kFirstCwdBufferSize = 1024;
const std::u16string kVolumesFolder = u"/Volumes/";

std::u16string UnitsOf(const GString& text)
{
    std::u16string units;
    GPathUnitsOf(text, units);
    return units;
}

std::u16string UnitsOf(const HFSUniStr255& name)
{
    return std::u16string(reinterpret_cast<const char16_t*>(name.unicode), name.length);
}

// The working folder's path. Read without a fixed limit: a working folder may be longer than any
// buffer chosen beforehand. bdNamErr when it is not UTF-8 that converts back to the same bytes.
int16_t ReadCurrentFolder(std::string& path)
{
    std::vector<char> buffer(kFirstCwdBufferSize);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            throw PUNIXSystemException(errno);
        buffer.resize(buffer.size() * 2);
    }
    path = buffer.data();
    GString text;
    return GPathTextFromUTF8(path.data(), path.size(), text) ? 0 : bdNamErr;
}

// Walks the path one name at a time. The kernel's walk finds the same item; this walk remains for
// paths with names that do not convert, where the order of the checks decides which error results.
int16_t WalkPath(const GString& text, const std::u16string& units, FSRef& out)
{
    std::vector<std::u16string> names = GPathSplit(units, u'/');
    FSRef start;
    if (names.size() >= 2 && names[0].empty()) {
        const int rootLength = PMachOPathNameImp::GetRootLength(text);
        if (rootLength >= 2)
            names.erase(names.begin() + 1, names.begin() + 3);
        names.erase(names.begin());
        const std::string root = GPathUTF8Of(units.substr(0, size_t(rootLength)));
        if (OSErr error = FSPathMakeRef(reinterpret_cast<const uint8_t*>(root.c_str()), &start, nullptr))
            return error;
    } else if (OSErr error = PMachOPathNameImp::CurrentFolderFileRef(start)) {
        return error;
    }
    GTable<GString> nameTexts;
    for (const std::u16string& name : names)
        nameTexts.Append(GPathTextOf(name));
    return PMachOPathNameImp::DescendFileRef(start, nameTexts, out);
}

// The part after the last separator (the whole text when there is none).
std::u16string LastPart(const std::u16string& text, char16_t separator)
{
    const size_t at = text.rfind(separator);
    return at == std::u16string::npos ? text : text.substr(at + 1);
}

}  // namespace

bool PMachOPathNameImp::IsRelative() const
{
    return StartsWithSeparator() == 0;
}

int PMachOPathNameImp::StartsWithSeparator() const
{
    const std::u16string units = UnitsOf(GetText());
    return !units.empty() && units[0] == u'/' ? 1 : 0;
}

int PMachOPathNameImp::GetVolumePrefixLength() const
{
    return 0;
}

int PMachOPathNameImp::GetNameStart() const
{
    const std::u16string units = UnitsOf(GetText());
    if (units.empty() || units.back() == u'/')
        return -1;
    const size_t slash = units.rfind(u'/');
    return slash == std::u16string::npos ? 0 : int(slash + 1);
}

// This class is only ever the base of a GPathName, so these forms are GPathName's own.
void PMachOPathNameImp::ToPlatformForm(const GString& in, GString& out) const
{
    static_cast<const GPathName*>(this)->ToPlatform(in, out);
}

void PMachOPathNameImp::FromPlatformForm(const GString& in, GString& out) const
{
    static_cast<const GPathName*>(this)->FromPlatform(in, out);
}

bool PMachOPathNameImp::IsEqual(const PMachOPathNameImp& other) const
{
    return GEqualsIgnoreCase(GetText(), other.GetText());
}

int PMachOPathNameImp::GetRootLength(const GString& text)
{
    const std::u16string units = UnitsOf(text);
    if (units.empty() || units[0] != u'/')
        return 0;
    if (units.size() <= kVolumesFolder.size() || units.compare(0, kVolumesFolder.size(), kVolumesFolder) != 0)
        return 1;
    const size_t end = units.find(u'/', kVolumesFolder.size());
    return int(end == std::u16string::npos ? units.size() : end);
}

int16_t PMachOPathNameImp::PosixPathToFileRef(const GString& text, FSRef& out)
{
    std::u16string units;
    if (!GPathUnitsOf(text, units) || units.find(u'\0') != std::u16string::npos)
        return bdNamErr;
    if (units.empty())
        return CurrentFolderFileRef(out);
    // The whole path goes to the kernel at once; its walk follows the folder links on the way and
    // leaves the last item as it is, as DescendFileRef does one name at a time.
    std::string path;
    if (FSCompatPathToPosix(reinterpret_cast<const UniChar*>(units.data()), units.size(), path) != 0)
        return WalkPath(text, units, out);
    if (path[0] != '/') {
        std::string folder;
        if (OSErr error = ReadCurrentFolder(folder))
            return error;
        path = (folder == "/" ? folder : folder + "/") + path;
    }
    return FSCompatResolvePath(path, &out);
}

int16_t PMachOPathNameImp::CurrentFolderFileRef(FSRef& out)
{
    std::string folder;
    if (OSErr error = ReadCurrentFolder(folder))
        return error;
    return FSCompatResolvePath(folder, &out);
}

int16_t PMachOPathNameImp::DescendFileRef(const FSRef& start, const GTable<GString>& names, FSRef& out)
{
    FSRef current = start;
    for (const GString& name : names) {
        // A ":" in a POSIX name is a "/" in the File Manager's.
        std::u16string units;
        if (!GPathUnitsOf(name, units))
            return bdNamErr;
        GPathReplaceAll(units, u':', u'/');
        Boolean isFolder = false;
        Boolean wasAliased = false;
        if (OSErr error = GCallOnMainThread(&FSResolveAliasFile, &current, Boolean(true), &isFolder, &wasAliased))
            return error;
        FSRef next;
        if (OSErr error = FSMakeFSRefUnicode(&current, units.size(), reinterpret_cast<const UniChar*>(units.data()),
                                             kTextEncodingUnknown, &next))
            return error;
        current = next;
    }
    out = current;
    return 0;
}

int16_t PMachOPathNameImp::FileRefToPosixPath(const FSRef* ref, GString& out)
{
    if (ref == nullptr)
        return fnfErr;
    CFURLRef url = CFURLCreateFromFSRef(kCFAllocatorDefault, ref);
    if (url == nullptr)
        return fnfErr;
    CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    CFRelease(url);
    if (path == nullptr)
        return fnfErr;
    const CFRange whole = CFRangeMake(0, CFStringGetLength(path));
    CFIndex length = 0;
    CFStringGetBytes(path, whole, kCFStringEncodingUTF8, 0, false, nullptr, 0, &length);
    std::string bytes(size_t(length), '\0');
    const CFIndex converted = CFStringGetBytes(path, whole, kCFStringEncodingUTF8, 0, false,
                                               reinterpret_cast<uint8_t*>(&bytes[0]), length, &length);
    CFRelease(path);
    GString text;
    if (converted != whole.length || !GPathTextFromUTF8(bytes.data(), size_t(length), text))
        return fnfErr;
    out = text;
    return 0;
}

int16_t PMachOPathNameImp::FileRefToHFSPath(const FSRef& ref, GString& out)
{
    out = GString();
    std::u16string hfs;
    FSRef current = ref;
    for (;;) {
        FSCatalogInfo info;
        HFSUniStr255 name;
        FSRef parent;
        if (OSErr error = FSGetCatalogInfo(&current, kFSCatInfoParentDirID, &info, &name, nullptr, &parent))
            return error;
        hfs = hfs.empty() ? UnitsOf(name) : UnitsOf(name) + u':' + hfs;
        if (info.parentDirID == kRootParentID)
            break;
        current = parent;
    }
    out = GPathTextOf(hfs);
    return 0;
}

int16_t PMachOPathNameImp::FindVolumeRoot(const GString& volumeName, FSRef& out)
{
    for (ItemCount index = 1;; ++index) {
        HFSUniStr255 name;
        FSRef root;
        if (OSErr error =
                FSGetVolumeInfo(kFSInvalidVolumeRefNum, index, nullptr, kFSVolInfoNone, nullptr, &name, &root))
            return error;
        if (GPathTextOf(UnitsOf(name)) == volumeName) {
            out = root;
            return 0;
        }
    }
}

GString PMachOPathNameImp::VolumeToPosixPath(const GString& volumeName)
{
    if (volumeName.IsEmpty())
        return GString();
    FSRef root;
    if (FindVolumeRoot(volumeName, root) != 0) {
        std::u16string name = UnitsOf(volumeName);
        GPathReplaceAll(name, u'/', u':');
        return GPathTextOf(kVolumesFolder + name);
    }
    GString path;
    if (FileRefToPosixPath(&root, path) != 0)
        throw GSimpleException(kErrInvalidFSRef);
    return path;
}

GString PMachOPathNameImp::PosixPathToVolume(const GString& text)
{
    if (text.IsEmpty())
        return GString();
    FSRef ref;
    if (PosixPathToFileRef(text, ref) != 0) {
        std::u16string name = LastPart(UnitsOf(text), u'/');
        GPathReplaceAll(name, u':', u'/');
        return GPathTextOf(name);
    }
    GString hfs;
    if (FileRefToHFSPath(ref, hfs) != 0)
        throw GSimpleException(kErrInvalidFSRef);
    return GPathTextOf(LastPart(UnitsOf(hfs), u':'));
}
