// Puts a finished download of ours at the local file it was for, by the one rule every download
// follows: the destination is decided once, when the placement is made, and the file decided is
// the one replaced, keeping what it had besides its contents (owner, group, ACLs, other attributes,
// mode); a new file gets a new file's mode.
#pragma once

#include <memory>

#include "base/files/GPathName.h"

namespace ipworks {
class LocalDownload;
}

class GNLocalFilePlacement {
public:
    // Decides where the download goes (a link there is followed only where the kernel's link rule
    // would, and only to a regular file). Raises the kit's local-file error when it cannot.
    explicit GNLocalFilePlacement(const GPathName& destination);
    ~GNLocalFilePlacement();
    GNLocalFilePlacement(const GNLocalFilePlacement&) = delete;
    GNLocalFilePlacement& operator=(const GNLocalFilePlacement&) = delete;

    const GPathName& GetDestination() const { return destination_; }
    // Whether anything stood at the destination when it was decided.
    bool FoundItem() const;

    // Copies the complete file `finished` into place, unlocked with `clearLocked`. Something at the
    // destination is kept unless `replaceExisting` (the kit's exists error); anything but the item
    // decided found there then fails the placement with the kit's changed-destination error and
    // stays, as does the item decided. A device or FIFO decided takes the bytes as it stands.
    void PutInPlace(const GPathName& finished, bool replaceExisting, bool clearLocked = false);

private:
    GPathName destination_;
    std::unique_ptr<ipworks::LocalDownload> file_;
};
