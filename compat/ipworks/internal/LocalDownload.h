// How every download writes its local file. The destination is decided once, through its held
// folder: a link there is followed only where the kernel's rule for links in shared folders would
// follow it (the link is the caller's or the folder owner's) and only to a regular file; any other
// link is replaced itself. The bytes go to a hidden owner-only sibling of the item decided, which
// takes that item's metadata from its own descriptor and replaces it only while its name still
// holds it, so that nothing swapped in meanwhile is overwritten or lends the download its owner.
#pragma once

#include <sys/types.h>

#include <string>

#include "compat/posix/ItemIdentity.h"
#include "compat/posix/PosixIO.h"

namespace ipworks {

class LocalDownload {
public:
    LocalDownload() = default;
    ~LocalDownload() { Discard(); }
    LocalDownload(const LocalDownload&) = delete;
    LocalDownload& operator=(const LocalDownload&) = delete;

    // Decides where `target` is written and makes the sibling there. A folder at the target is
    // refused (EISDIR). 0, or the error number.
    int Open(const std::string& target);

    int Descriptor() const { return file_.Get(); }
    // Whether anything stood at the name decided.
    bool Found() const { return found_.IsOpen(); }
    // A read descriptor on the regular file decided (its earlier bytes, for a resumed download),
    // or -1 with errno.
    int OpenFoundForReading() const;

    // 0, or the error number.
    int Write(const void* bytes, size_t length);

    // Gives the sibling the metadata of the file decided (owner and group where it may, ACLs and
    // other attributes, mode), or a new file's mode, and gives it the name: over the item found
    // only when `replace` and only while the name still holds that very item (ESTALE otherwise,
    // and both stay), else never over anything (EEXIST). 0, or the error number; on an error the
    // sibling is gone and the name holds what it held.
    int Commit(bool replace);

    // Drops the sibling; the destination stays as it was.
    void Discard();

private:
    int Decide(const std::string& target);
    int Place(bool replace);

    PosixIO::Descriptor folder_;  // the folder of the name decided (path-only)
    std::string name_;
    PosixIO::Descriptor found_;  // path-only, on what stood at the name; closed when it was free
    bool carries_ = false;       // the item found is a regular file whose metadata the download takes
    PosixCopy::ItemIdentity identity_;
    PosixIO::Descriptor file_;
    std::string temporary_;
};

}  // namespace ipworks
