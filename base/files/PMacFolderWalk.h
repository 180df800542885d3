#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <utility>

class GPathName;

// The tree one folder walk was given and the folders it has entered (by device and inode), so
// that no walk enters a folder twice, loops through links or follows a link out of its tree.
class PMacFolderWalk {
public:
    explicit PMacFolderWalk(const GPathName& root);

    // False when the walk has entered this folder before; a folder that cannot be examined is let
    // through (its listing then fails on its own).
    bool Enter(const GPathName& folder);
    // The same for a folder already looked at (by its device and inode).
    bool Enter(dev_t device, ino_t inode);
    // Whether the item a path names (links resolved) lies inside the tree.
    bool Holds(const GPathName& path) const;

private:
    const std::string& RealRoot() const;

    std::string root_;
    mutable std::string realRoot_;  // found when first needed
    std::set<std::pair<dev_t, ino_t>> entered_;
};

// The path's native form as the UTF-8 bytes the system calls take; empty when it has none.
std::string PMacNativeBytes(const GPathName& path);
