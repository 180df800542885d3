#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "CFStringCompat.h"
#include "FileRefCompat.h"

// The File Manager's path-based move of an item into a folder, over rename(2); across file systems
// the item is copied and the source removed.

typedef uint32_t OptionBits;
typedef int32_t OSStatus;

enum : OptionBits {
    kFSFileOperationDefaultOptions = 0,
    kFSFileOperationOverwrite = 0x01,
    kFSFileOperationSkipSourcePermissionErrors = 0x02,
    kFSFileOperationDoNotMoveAcrossVolumes = 0x04,
    kFSFileOperationSkipPreflight = 0x08,
};

// Moves the item at `source` (UTF-8; a link as the last name is moved itself) into the folder
// `destinationFolder` under `destinationName` (File Manager form: "/" stands for ":" on disk; null
// keeps the name). With kFSFileOperationOverwrite an item of that name is replaced, and never
// removed before the moved item is in place: on one file system a file is renamed over it, any
// other item is first renamed aside and put back when the move fails. Across file systems the item
// is copied to a hidden sibling with everything cp -a keeps (attributes with the resource fork and
// Finder information, ACLs, mode, owner where allowed, times, holes, hard links within it; FIFOs,
// sockets and device nodes are made anew, never opened), then put in place the same way, then the
// source is removed through descriptors, each item judged just before it goes: one that changed,
// or a folder above it did, since the copy began goes only when it equals its copy. A folder of the
// caller's that it may not empty is lent the owner's access for that (noted in the lend book in
// use) and has its own mode back before it goes. Whatever stays fails the move (fBsyErr for a
// change, else the code of the failure): when anything of the source went the copy stays in the
// target's place, holding it; otherwise what the move made (a copy cut short included) is taken
// back while it is the very item made (held open meanwhile): each item of it unchanged since the
// copy was whole goes (the move's own changes, such as the placing, excused), anything changed or
// added meanwhile stays, and the target is back where nothing stays. A move of an item onto itself
// does nothing; one onto a folder that holds it does nothing but fail. targetPath must be null. Results: fnfErr (missing source), dirNFErr-like errFSNotAFolder
// (no folder), dupFNErr (name taken without overwrite), bdNamErr (bad name), paramErr (a missing
// argument, or a target folder that holds the item), or the errno's code.
OSStatus FSPathMoveObjectSync(const char* source, const char* destinationFolder, CFStringRef destinationName,
                              char** targetPath, OptionBits options);

// Test seam: called with the source's path by a move across file systems once its copy is in place,
// just before the source's removal begins (null: nothing).
void FSCompatSetBeforeSourceRemoval(std::function<void(const std::string&)> hook);
