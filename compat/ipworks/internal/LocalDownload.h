// How the components write a downloaded file: through the whole-or-nothing writer, so a failed
// download never replaces or truncates the file that was there and nobody else reads the file
// while it arrives.
#pragma once

#include "compat/posix/AtomicFile.h"

namespace ipworks {

// The writer's options for a download. Its data is not synced: a download that a crash cut short
// is fetched again, and the rename still never shows half a file. With `replace` false an existing
// file is left alone and the commit fails.
inline PosixIO::AtomicFile::Options LocalDownloadOptions(bool replace = true)
{
    PosixIO::AtomicFile::Options options;
    options.replace = replace;
    options.sync = false;
    options.stem = ".~#~download-";
    return options;
}

}  // namespace ipworks
