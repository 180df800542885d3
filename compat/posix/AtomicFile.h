// Writes a file whole or not at all. The bytes go to a hidden sibling that only its owner can
// open; once complete it gets the old file's owner, attributes and mode, is synced, and takes the target's name in
// one rename, after which the folder is synced. Until the rename the target stays as it was, and a
// sibling left by a kill is a hidden file nobody else can read.

#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace PosixIO {

class AtomicFile {
public:
    struct Options {
        bool replace = true;               // false: the target's name must still be free (EEXIST otherwise)
        bool sync = true;                  // the data synced before the rename, the folder after it
        mode_t newFileMode = 0666;         // a new file's mode, filtered by the umask
        std::string_view stem = ".save-";  // the hidden sibling's name: stem, random tag, ".tmp"
    };

    AtomicFile() = default;
    ~AtomicFile() { Discard(); }
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Makes the hidden sibling of `target` (a bare name lies in the current folder). A target that
    // is a folder is refused (EISDIR). 0, or the error number.
    int Open(const std::string& target, const Options& options);
    int Open(const std::string& target) { return Open(target, Options()); }

    int Descriptor() const { return fd_; }
    const std::string& TemporaryPath() const { return temporary_; }

    // 0, or the error number.
    int Write(const void* bytes, size_t length);

    // Gives the sibling everything but the contents and times of the file it replaces, as a copy
    // carries it (owner and group where it may, ACLs and other attributes, mode; never more open
    // than the old file), or a new file's mode, syncs it, renames it into place and syncs the folder. 0, or the error number; on an
    // error the sibling is gone and the target is as it was. A folder that cannot be synced does not
    // fail the commit (both names hold complete files): FolderSyncError() tells, 0 when it worked.
    int Commit();
    int FolderSyncError() const { return folderSyncError_; }

    // Drops the sibling; the target stays as it was.
    void Discard();

private:
    friend int WriteFileAtomically(const std::string& target, std::string_view bytes, const Options& options);

    // Makes the sibling without looking at the target first.
    int Create(const std::string& target, const Options& options);

    std::string target_;
    std::string temporary_;
    Options options_;
    int fd_ = -1;
    int folderSyncError_ = 0;
};

// The whole of `bytes` as the file at `target`, through an AtomicFile. 0, or the error number.
int WriteFileAtomically(const std::string& target, std::string_view bytes,
                        const AtomicFile::Options& options = AtomicFile::Options());

}  // namespace PosixIO
