#pragma once

#include <cstdint>

#include "compat/macos/FileRefCompat.h"
#include "PMacPathNameImpBase.h"

class GString;
template <class T>
class GTable;

// The macOS half of GPathName: the text questions it asks of a path, and the conversions between
// POSIX texts, file references, HFS texts and volume names.
class PMachOPathNameImp : public PMacPathNameImpBase {
public:
    bool IsRelative() const;          // empty, or not beginning with "/"
    int StartsWithSeparator() const;  // 1 when the text begins with "/"
    int GetVolumePrefixLength() const;
    int GetNameStart() const;  // -1 when empty or ending with "/"; else the index after the last "/"
    void ToPlatformForm(const GString& in, GString& out) const;
    void FromPlatformForm(const GString& in, GString& out) const;
    bool IsEqual(const PMachOPathNameImp& other) const;  // texts equal ignoring case

    // Length of the root prefix: "/" or, for a path below /Volumes/, "/Volumes/" and the volume.
    static int GetRootLength(const GString& text);
    // Reference of the item a text names (the empty text: the working folder); folder aliases on
    // the way are followed, the last item is not. 0 or the first platform error.
    static int16_t PosixPathToFileRef(const GString& text, FSRef& out);
    static int16_t CurrentFolderFileRef(FSRef& out);  // a failing getcwd throws PUNIXSystemException
    static int16_t DescendFileRef(const FSRef& start, const GTable<GString>& names, FSRef& out);
    static int16_t FileRefToPosixPath(const FSRef* ref, GString& out);  // 0 or -43
    static int16_t FileRefToHFSPath(const FSRef& ref, GString& out);    // volume name first, ":" separated
    static int16_t FindVolumeRoot(const GString& volumeName, FSRef& out);
    // A volume's mount point; "/Volumes/" and the name for one that is not mounted. kErrInvalidFSRef when a
    // mounted volume's mount point cannot be read.
    static GString VolumeToPosixPath(const GString& volumeName);
    // The name of the volume whose root the text names; for an unmounted one, from the text.
    static GString PosixPathToVolume(const GString& text);

protected:
    PMachOPathNameImp() = default;
    PMachOPathNameImp(const PMachOPathNameImp& other) = default;
    PMachOPathNameImp& operator=(const PMachOPathNameImp& other) = default;
};
