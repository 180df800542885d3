#pragma once

class GBuffer;
class GPathName;

// Replaces a file's contents so that the file is never seen truncated or half-written: the bytes go
// to a new sibling in the same folder, are synced, and the sibling is renamed over the file. The
// replacement keeps the file's permission mode, owner and extended attributes as far as allowed;
// a new file gets mode 0666 less the umask, with its missing folders. A symbolic link is written
// through. On failure the old file is untouched, the sibling is gone, and the error is thrown.
void PUNIXSaveFileSafely(const GPathName& path, const GBuffer& contents);
