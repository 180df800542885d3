// Copies a folder tree through descriptors, as cp -a does: every item is opened from its walked
// folder's descriptor by its name without following a link, and made in the new folder's; every
// kind is copied as itself (files with their holes, links, FIFOs, sockets, device nodes, second
// names of a file as links to its copy), each with its metadata carried by the one routine of
// ItemCopy. The walk keeps its own stack of levels and a bounded number of descriptors, so depth
// costs memory in proportion and never the thread's stack.

#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ItemCopy.h"
#include "ItemIdentity.h"

namespace PosixCopy {

// What the caller does with an item before its copy is made.
enum class Step {
    Copy,  // the walk copies it
    Done,  // the caller made its copy itself
    Stop,  // the copy ends here, unsuccessful
};

// The caller's part in a tree copy; this one copies everything and notes nothing. Paths are the
// items' bytes, for messages and hooks only: the walk itself never looks anything up by them.
class TreeClient {
public:
    virtual ~TreeClient() = default;
    // Before each item that is not a folder, open in `source`; `target` is where its copy goes.
    virtual Step BeforeItem(const Source& source, const std::string& sourcePath, const std::string& target);
    // A link was copied with this text.
    virtual void LinkCopied(const std::string& sourcePath, const std::string& text);
    // Something of the item could not be kept (NotKept bits); its copy was made all the same.
    virtual void NotKeptOf(const std::string& sourcePath, unsigned what);
};

// The first copy of each file with several names, so that its other names become links to it:
// within one copy, or across the copies that share one set. Items are told apart by their
// identities: a source or a copy whose inode number was handed out again is never taken for the
// one noted, and one that cannot be told apart is never linked.
class HardLinks {
public:
    static constexpr size_t kNotHeld = size_t(-1);

    HardLinks() = default;
    ~HardLinks();
    HardLinks(const HardLinks&) = delete;
    HardLinks& operator=(const HardLinks&) = delete;

    // Makes `name` in the open folder `into` a second name of the copy made first of the source
    // item `source`: 0, ENOENT when there is none, ESTALE when that copy is no longer the item made
    // where it was made or cannot be told apart, or the error of the link.
    int LinkTo(const ItemIdentity& source, int into, const char* name) const;
    // Holds a descriptor of its own of the open copy folder `top`, under which Note places first
    // copies, until the set ends: its index, or kNotHeld.
    size_t Hold(int top);
    // Notes `copy`, the item made at `path` below the held top folder `top` (kNotHeld: one that could
    // not be held, whose later names are then copied as files of their own), as the first copy of
    // the source item `source`.
    void Note(const ItemIdentity& source, size_t top, std::string path, const ItemIdentity& copy);

private:
    struct First {
        ItemIdentity source;
        size_t top;
        std::string path;
        ItemIdentity copy;
    };
    std::vector<int> tops_;  // descriptors of their own, held until the set ends
    // By the source's numbers, which another item may have once the noted one is gone: each found
    // is compared by its identity.
    std::map<std::pair<dev_t, ino_t>, First> firsts_;
};

struct TreeOptions {
    bool oneFileSystem = false;      // a folder on another file system fails the copy (EXDEV)
    HardLinks* hardLinks = nullptr;  // shared with other copies; one of the copy's own when null
};

// Where and why a copy stopped.
struct TreeFailure {
    int error = 0;        // the error number; 0 when the client stopped it
    std::string path;     // the source item or folder it stopped at
    bool folder = false;  // the path is a folder's
};

// Copies the open source folder `from` (its path for messages) as `name` in the open folder
// `parent`: a new private folder of the copier's is made there, filled, and given the source
// folder's owner, attributes, mode and times once complete. `made` receives that folder open (-1
// when it could not be made), for the caller's check before it gives the copy its final name; on
// failure the caller removes it. True when complete.
bool CopyFolder(const Source& from, const std::string& fromPath, int parent, const std::string& parentPath,
                const std::string& name, TreeClient& client, const TreeOptions& options, int& made,
                TreeFailure& failure);

}  // namespace PosixCopy
