#pragma once

#include <cstdint>

#include "FileForksCompat.h"
#include "ResourcesCompat.h"

// The Resource Manager calls that read resources out of a file's fork: a fork opened as a resource
// file is read whole and its map checked at once (ResourceMapCompat), so a damaged fork never opens.
// Resource files are read-only here. Number 0 is the system's resource file, which holds nothing.

typedef long Size;

// Opens the fork (read permission only, else paramErr) as a resource file and makes it current.
// The fork's errors as FSOpenFork gives them; mapReadErr for a damaged or empty fork.
OSErr FSOpenResourceFile(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName, int8_t permissions,
                         ResFileRefNum* refNum);
ResFileRefNum CurResFile();
void UseResFile(ResFileRefNum refNum);  // a number that is not open changes nothing
// The resource of the current file; null when it has none. The handle belongs to the file.
Handle GetResource(ResType type, int16_t id);
Size GetHandleSize(Handle handle);  // 0 for null
// Resource bytes never move here; locking only keeps the calls' shape.
void HLock(Handle handle);
void HUnlock(Handle handle);

// Closes a file that FSOpenResourceFile opened; its handles end with it, and when it was current
// the system's file becomes current. This is the Resource Manager's CloseResFile under another
// name, because the alias stand-in already defines CloseResFile for files that never open.
void ResourceFileCompatClose(ResFileRefNum refNum);

// Test seam: resource files open now.
int ResourceFileCompatOpenCount();
