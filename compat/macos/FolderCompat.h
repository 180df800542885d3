#pragma once

#include <cstdint>
#include <string>

#include "FileRefCompat.h"

// Folder searches: the platform's well-known folders, answered with the XDG base folders.

typedef uint32_t OSType;

// Domains (volume numbers of the search); any other number is a volume, which has no folders
// of its own here.
enum : FSVolumeRefNum {
    kLocalDomain = -32765,  // 0x8003
    kUserDomain = -32763,   // 0x8005
};

enum : OSType {
    kPreferencesFolderType = 0x70726566,         // 'pref'
    kApplicationSupportFolderType = 0x61737570,  // 'asup'
    kSystemFolderType = 0x6D616373,              // 'macs'
    kTrashFolderType = 0x7472736B,               // 'trsh'
    kTemporaryFolderType = 0x74656D70,           // 'temp'
};

enum : Boolean { kDontCreateFolder = 0, kCreateFolder = 1 };

// The folder of a type in a domain:
//   user 'pref'       $XDG_CONFIG_HOME, else ~/.config
//   user 'asup'       $XDG_DATA_HOME, else ~/.local/share
//   local 'pref'      the first folder of $XDG_CONFIG_DIRS, else /etc/xdg
//   local 'asup'      the first folder of $XDG_DATA_DIRS, else /usr/local/share
//   local 'macs'      /usr
//   any 'trsh'        $XDG_DATA_HOME/Trash/files (the user's trash, for every volume)
//   any 'temp'        /tmp
// Relative or empty settings are ignored, as the XDG rules say. With createFolder, missing folders
// on the way are made (mode 0700, filtered by the umask). fnfErr for another type or domain, or a
// folder that is missing and not to be made.
OSErr FSFindFolder(FSVolumeRefNum vRefNum, OSType folderType, Boolean createFolder, FSRef* foundRef);

// ---- Shared by the calls of the file stand-in ----

// The path FSFindFolder answers, without looking at the disk; false for an unknown search.
bool FSCompatFolderPath(FSVolumeRefNum vRefNum, OSType folderType, std::string& path);
