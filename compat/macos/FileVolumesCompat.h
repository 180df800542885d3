#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

#include "FileRefCompat.h"

// Mounted volumes: the root "/" (the boot volume) and the mount points directly below /Volumes;
// items on another file system below them lie on a volume of their own device.

typedef uint32_t FSVolumeInfoBitmap;
typedef unsigned long ItemCount;

enum : FSVolumeRefNum { kFSInvalidVolumeRefNum = 0 };

enum : FSVolumeInfoBitmap {
    kFSVolInfoNone = 0,
    kFSVolInfoSizes = 0x0040,
    kFSVolInfoFlags = 0x2000,
};

enum : uint16_t {
    kFSVolFlagSoftwareLockedMask = 0x0080,
    kFSVolFlagHardwareLockedMask = 0x8000,
};

struct FSVolumeInfo {
    uint64_t totalBytes;
    uint64_t freeBytes;
    uint16_t flags;  // software-locked for a read-only mount
};

// A volume by index (1, 2, ... with volume kFSInvalidVolumeRefNum) or, with index 0, by its
// reference number. Outputs may be null. nsvErr past the last volume or for an unknown number;
// the outputs are then untouched.
OSErr FSGetVolumeInfo(FSVolumeRefNum volume, ItemCount volumeIndex, FSVolumeRefNum* actualVolume,
                      FSVolumeInfoBitmap whichInfo, FSVolumeInfo* info, HFSUniStr255* volumeName, FSRef* rootDirectory);

struct FSCompatVolume {
    std::string name;        // as the File Manager shows it (UTF-8; ":" on disk shows as "/")
    std::string mountPoint;  // absolute path of its root folder
};

// The volume table of a mountinfo text (/proc/self/mountinfo format): the root first, named after
// its mount source, then each mount point directly below /Volumes, named after its folder.
// Lines that do not parse are skipped.
std::vector<FSCompatVolume> FSCompatParseMountInfo(const std::string& text);

// Test seam: a table of one's own instead of the machine's (null: the machine's again). A table
// without the root gets it first.
void FSCompatSetVolumes(const std::vector<FSCompatVolume>* volumes);

// ---- Shared by the calls of the file stand-in ----

// The table now in effect. The machine's is read again only after the kernel reported a change of
// the mounts since the last reading.
std::shared_ptr<const std::vector<FSCompatVolume>> FSCompatCurrentVolumes();
// Index into `volumes` of the volume that holds the path: its mount point is the path's longest
// prefix (the root holds everything else).
size_t FSCompatVolumeIndexOfPath(const std::vector<FSCompatVolume>& volumes, const std::string& path);
// The reference number of the volume at `index` in the table.
FSVolumeRefNum FSCompatVolumeRefNum(size_t index);
// The reference number of the volume that holds an item whose path lies in the table's volume at
// `index`: that volume's when the item is on its device, else the number of the item's own mount
// (found by device; FSGetVolumeInfo answers for it by number, not by index).
FSVolumeRefNum FSCompatVolumeRefNumOfItem(const std::vector<FSCompatVolume>& volumes, size_t index,
                                          const std::string& path, dev_t device);
