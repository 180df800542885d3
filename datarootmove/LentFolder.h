// Declares a folder the move's checks open to walk: where its owner (this process) lacks the read
// or search access that listing it and looking at its entries need, they are lent as the copy and
// the removal lend them, so that nothing in a folder its owner may not read escapes a check.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include "compat/posix/AccessLend.h"
#include "compat/posix/PosixIO.h"

class LentFolder {
public:
    // Opens `name` in the open folder `parent` (not following a link) for listing, when it is still
    // the folder `status` describes. Each lend is noted in the lend book in use first; read access
    // goes back at once, search access once this is destroyed.
    LentFolder(int parent, const char* name, const struct stat& status);
    ~LentFolder();
    LentFolder(const LentFolder&) = delete;
    LentFolder& operator=(const LentFolder&) = delete;

    // Null when it could not be opened (error() tells why: ESTALE for another item under the name).
    DIR* folder() const { return folder_; }
    int error() const { return error_; }
    // Whether its entries can be looked at: search access, the folder's own or lent.
    bool searchable() const { return searchable_; }

private:
    void take(PosixIO::Descriptor fd, const struct stat& status, int openError);
    void giveBack();

    PosixIO::Descriptor item_;  // path-only, while a lend is out
    PosixCopy::Lend lend_;
    DIR* folder_ = nullptr;
    int error_ = 0;
    bool searchable_ = false;
};
