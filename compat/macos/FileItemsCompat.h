#pragma once

#include <sys/types.h>

#include <cstdint>

#include "FileForksCompat.h"
#include "FileRefCompat.h"

// The File Manager calls that change items: create, delete, rename, move, set catalogue
// information, and the alias-file test. Names are in the File Manager's form (a "/" in a name is
// a ":" on disk); "", "." and ".." and names holding ":" are refused.

// A new empty file (mode 0666 filtered by the umask, or the given permissions filtered the same
// way); dupFNErr when the name is taken. Catalogue information other than permissions is set
// afterwards. newRef and newSpec may be null (newSpec must be).
OSErr FSCreateFileUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                          FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo, FSRef* newRef,
                          FSSpec* newSpec);
// Renames an item that is known not to be locked (one this process has just made) without
// replacing anything: FSRenameUnicode without checking whether the item is locked.
OSErr FSCompatRenameUnlocked(const FSRef* ref, UniCharCount nameLength, const UniChar* name, FSRef* newRef);
// A new empty file for a copy in progress, owner-only (mode 0600) until the copy gives it its mode,
// kept open: its data fork for writing comes with it, so that filling it needs no second open.
OSErr FSCompatCreateFileWithDataFork(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                                     FSRef* newRef, FSIORefNum* forkRefNum);
// A new folder (mode 0777 filtered by the umask); otherwise as above.
OSErr FSCreateDirectoryUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                               FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo, FSRef* newRef,
                               FSSpec* newSpec, uint32_t* newDirID);

// Removes a file or an empty folder (fBsyErr for one that is not empty, and for a file the process
// has a fork of open); fLckdErr for a locked item.
OSErr FSDeleteObject(const FSRef* ref);

// Gives the item a new name in its folder, never replacing an item there (dupFNErr); fLckdErr for
// a locked item. newRef may be null.
OSErr FSRenameUnicode(const FSRef* ref, UniCharCount nameLength, const UniChar* name, TextEncoding textEncodingHint,
                      FSRef* newRef);
// Moves the item into another folder of the same volume under its name, never replacing an item.
OSErr FSMoveObject(const FSRef* ref, const FSRef* destDirectory, FSRef* newRef);

// Sets the asked fields: the locked node flag, dates (creation and backup in the metadata record,
// content modification and access in the kernel's), permissions (the mode's permission bits; never
// through a link: a link's are left alone), Finder information.
OSErr FSSetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo);

// Symbolic links stand for alias files. folderFlag: the item itself is a folder.
OSErr FSIsAliasFile(const FSRef* fileRef, Boolean* aliasFileFlag, Boolean* folderFlag);

// ---- Beyond the File Manager ----

// The mode a new file (0666) or folder (0777) gets under the process's umask.
mode_t FSCompatNewItemMode(bool folder);

// Gives the item a name in its folder, replacing a file or link of that name in one step
// (notAFileErr when a folder has it). For putting a finished copy in place of an old one.
OSErr FSCompatRenameReplacing(const FSRef* ref, UniCharCount nameLength, const UniChar* name, FSRef* newRef);
