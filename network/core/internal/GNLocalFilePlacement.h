// Puts a finished download of ours at the local file it was for: a new file is made as any copy,
// and an existing one is replaced only through the atomic writer, which keeps what the file had
// besides its contents (owner, group, ACLs, other attributes, mode).
#pragma once

class GPathName;

// Copies the complete file `finished` to `destination` (a link there stands for its target). A
// file already there is kept unless `replaceExisting` (kErrDuplicateName, as the file copy
// raises); a replacement takes everything but the contents and times of the file it replaces.
void GNPutLocalFileInPlace(const GPathName& finished, const GPathName& destination, bool replaceExisting);
