// Copies single items through descriptors, as cp -a does. Each source is opened from its folder's
// descriptor by its name, never through a link; each copy is made relative to its folder's
// descriptor; and one routine carries everything but the contents from the open source onto the
// new item: owner and group where the copier may give them, attributes (ACLs among them), mode and
// times to the nanosecond. What the copier may not keep it reports, and it never gives anyone an
// access the source did not give.

#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "AccessLend.h"
#include "PosixIO.h"

namespace PosixCopy {

// What a copy could not keep of its source; the copy is made all the same.
enum NotKept : unsigned {
    kOwnerNotKept = 1,       // the copy is the copier's (and loses a set-user-ID bit)
    kGroupNotKept = 2,       // the copy has the copier's group, whose bits are cut to what others may do
    kAclNotKept = 4,         // no ACLs here: the group bits are cut to what the owning group may do
    kAttributesNotKept = 8,  // attributes this copier may not read or set (security.*, trusted.*) or nobody can here
    kHardLinkNotKept = 16,   // a second name of a file became a file of its own
};

// An item opened for its copy: a read descriptor on a file or folder, a path-only one on anything
// else (a link, FIFO, socket or device, which are never opened for reading). A folder of the
// copier's own that it may not read or search is lent its owner's read and search access for as
// long as it is open, so that what it holds can be opened too; its status shows its own mode.
class Source {
public:
    Source() = default;
    ~Source();
    Source(Source&& other) noexcept;
    Source& operator=(Source&& other) noexcept;
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    int Fd() const { return fd_.Get(); }
    const struct statx& Status() const { return status_; }
    mode_t Kind() const { return status_.stx_mode & S_IFMT; }
    bool IsFolder() const { return S_ISDIR(status_.stx_mode); }
    dev_t Device() const;
    ino_t Inode() const { return ino_t(status_.stx_ino); }

    // Opens `name` in the open folder without following a link. `hint` is the listing's kind
    // (DT_*; DT_UNKNOWN to look). 0, or the error number (ENOENT: it has gone).
    int Open(int folder, const char* name, unsigned char hint);
    // Opens the item a path names: its folder by the path, the item by its name in it, so that a
    // last name that is a link is the link.
    int OpenPath(const std::string& path);
    // Opens the item a path names (its last link followed) for its metadata only: never for
    // reading, so that nothing is lent to open it.
    int OpenForMetadata(const std::string& path);
    // Whether the descriptor is path-only (the item is not open for reading).
    bool PathOnly() const { return pathOnly_; }
    // Closes the descriptor (a folder's lend given back first) and keeps what was seen of the item,
    // which Reopen opens again from a path-only descriptor of the caller's (taken over), when that
    // is still the same item.
    void Close();
    int Reopen(int pathOnly);

private:
    int Look();
    int LookOrClose();
    int OpenForReading(int folder, const char* name);
    // A folder open for reading that its owner, the copier, may not read or search is lent that.
    void KeepOpenable();

    PosixIO::Descriptor fd_;
    bool pathOnly_ = false;
    struct statx status_ {};
    Lend lend_;  // a folder's, while lent_
    bool lent_ = false;
};

// What the copier's own creation gives a new item in a folder, so that only what differs costs a
// call.
struct Creation {
    static constexpr mode_t kUnknownMode = mode_t(-1);
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t itemMode = kUnknownMode;    // of a new file or node (made 0600)
    mode_t folderMode = kUnknownMode;  // of a new folder (made 0700)
    bool handsOutAcls = false;         // the folder has a default ACL its new items inherit
};
// What new items in the open folder get.
Creation CreationIn(int folder);

// Carries everything but the contents of the open source onto its new copy: owner and group where
// the copier may give them, attributes (ACLs among them), mode and times. `made` is the copy open
// (a file or folder); for a link or node it is -1 and the copy is `name` in the open folder
// `into`. 0, or the error number; `notKept` gathers what could not be kept.
int Carry(const Source& from, int made, int into, const char* name, const Creation& creation, unsigned& notKept);

// The same for a file rewritten in place: everything but the contents and the times of the file it
// replaces, `from`, onto the open new file `made`, whose owner, group and mode `creation` gives.
int CarryAllButTimes(const Source& from, int made, const Creation& creation, unsigned& notKept);

// Makes the copy of an item that is not a folder as `name` in the open folder `into`, never over
// anything there (EEXIST): a file with its data (holes kept; read under the kernel's read lease
// where one can be had, so that no writer changes it unseen: one that changes while it is copied is
// copied again as it is then, and one that keeps changing or that a writer keeps open fails with
// EAGAIN), a link, a FIFO, a socket or a device node, with its metadata carried. Nothing is left when
// it fails. A link's text goes to `linkText` when given.
int MakeCopy(const Source& from, int into, const char* name, const Creation& creation, unsigned& notKept,
             std::string* linkText = nullptr);

// Makes a new private folder (0700, the copier's, nothing handed out to what it will hold) as
// `name` in the open folder `into` and opens it into `made`. 0, or the error number.
int MakePrivateFolder(int into, const char* name, int& made);

// Copies the open item (not a folder) to `name` in the open folder `into` through a hidden
// temporary sibling that takes the name once complete: over a file, link or node there when
// `replace`, never over a folder (EEXIST). 0, or the error number; nothing is left on failure.
int CopyItemTo(const Source& from, int into, const char* name, bool replace, unsigned& notKept);

// Gives the complete copy `temporary` in the open folder `folder` its final name: over a file, link
// or node there in one rename; anything else there is first set aside under a hidden name,
// returned in `setAside` for the caller to remove once the copy is in place, and put back when the
// copy cannot take its place (where even that fails, `setAside` names where it is). 0, or the
// error number.
int PlaceCopy(int folder, const char* temporary, const char* name, std::string& setAside);

// Every byte of the open regular file to the open new file, holes left as holes.
int CopyData(int from, int to, const struct statx& status);

// Whether the folder a path names (without following a last link) holds, at any depth, the item
// another path names: replacing the first would take the second with it. 0, or the error number
// of a look that failed.
int HoldsItem(const std::string& folder, const std::string& item, bool& holds);

}  // namespace PosixCopy
