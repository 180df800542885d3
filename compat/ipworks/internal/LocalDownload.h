// How every download writes its local file. The destination is decided once, through its held
// folder, walked one name at a time: a link on the way, or at the last name, is followed only where
// the kernel's rule for links in shared folders would follow it (the link is the caller's or its
// folder owner's), whatever the kernel is set to. A link at the last name leads only to a regular
// file; any other link there is replaced itself, and one on the way that fails the rule stops the
// download. The bytes go to a hidden owner-only sibling of the item decided, made once they come,
// which takes that item's metadata from its own descriptor and takes its name only while the name
// still holds it: by one exchange of names, or where the file system has none, by setting the item
// aside under a hidden name, checking it there and taking the free name without replacing. A device
// or FIFO at the name is written into as it stands.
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

    // Decides where `target` is written and removes what killed downloads of this user left beside
    // it. A folder or socket at the target is refused (EISDIR, ENXIO), anything at it without
    // `replace` (EEXIST), a link on the way the rule refuses (EACCES). 0, or the error number.
    int Open(const std::string& target, bool replace = true);

    // Decided, and neither committed nor discarded.
    bool IsOpen() const { return open_; }
    // Whether anything stood at the name decided.
    bool Found() const { return found_.IsOpen(); }
    // Whether that is a device or FIFO, which takes the bytes in order as they come.
    bool WritesInPlace() const { return inPlace_; }
    // A read descriptor on the regular file decided (its earlier bytes, for a resumed download),
    // or -1 with errno.
    int OpenFoundForReading() const;
    // Where the bytes go: the sibling, made now when it is not yet, or the device or FIFO decided.
    // -1 with errno.
    int Descriptor();

    // 0, or the error number.
    int Write(const void* bytes, size_t length);

    // Gives the sibling the metadata of the file decided (owner and group where it may, ACLs and
    // other attributes, mode; the locked flag cleared with `clearLocked`), or a new file's mode,
    // and gives it the name: over the item found only when `replace` and only while the name still
    // holds that very item (ESTALE otherwise), else never over anything (EEXIST; ESTALE with
    // `replace`, where the name was free when decided). An attribute it cannot carry fails it
    // (kAttributesNotCarried). 0, or the error number; on an error the sibling is gone and the
    // name holds what it held.
    int Commit(bool replace, bool clearLocked = false);
    static constexpr int kAttributesNotCarried = -1;

    // Drops the sibling; the destination stays as it was.
    void Discard();

    // A hidden name under which an item met at the destination was left where it could not be
    // given back its own; empty when none.
    const std::string& KeptAside() const { return keptAside_; }

private:
    int Decide(const std::string& target);
    int MakeSibling();
    int Place(bool replace);
    int Exchange();
    int SetAsideAndPlace();
    void PutBack(const std::string& aside);
    bool Holds(const std::string& name, const PosixCopy::ItemIdentity& item) const;

    bool open_ = false;
    PosixIO::Descriptor folder_;  // the folder of the name decided (path-only)
    std::string name_;
    PosixIO::Descriptor found_;  // path-only, on what stood at the name; closed when it was free
    bool carries_ = false;       // the item found is a regular file whose metadata the download takes
    bool inPlace_ = false;       // the item found is a device or FIFO, written into as it stands
    PosixCopy::ItemIdentity identity_;
    PosixIO::Descriptor file_;
    PosixIO::Descriptor held_;  // the sibling's lock, kept while it has our name, so no cleaner takes it
    PosixCopy::ItemIdentity made_;
    std::string temporary_;
    std::string keptAside_;
};

// The result a component reports for a local-file error number of a download: the destination
// changed while it ran (ESTALE), the file exists and may not be replaced (EEXIST: `existsResult`),
// anything else the local-file result.
int LocalDownloadResult(int error, int existsResult);
// The text of such a result, naming where an item met at the destination was left aside.
std::string LocalDownloadText(int result, const LocalDownload& download);

}  // namespace ipworks
