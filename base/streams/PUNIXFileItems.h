#pragma once

#include <string>

class GPathName;

// The file-system item calls of the POSIX file and the file streams, straight over POSIX.
// The item calls refuse an empty or relative path with kErrInvalidPath and follow symbolic links.

// The path's platform form as exact UTF-8 bytes; kErrBadName for a path that does not convert exactly
// or holds a zero byte, so that no system call sees a changed or shortened name.
std::string PUNIXPathBytes(const GPathName& path);
void PUNIXCheckPath(const GPathName& path);

bool PUNIXIsFolder(const GPathName& path);
bool PUNIXIsFile(const GPathName& path);  // something there that is not a folder
// Creates the folder and its missing ancestors (modes 0777 less the umask); false: it existed.
// kErrDuplicateName when a file stands where a folder is wanted.
bool PUNIXCreateFolder(const GPathName& folder);
// Creates an empty file (mode 0666 less the umask) with missing folders; false: a file was there.
// kErrDuplicateName when a folder stands there.
bool PUNIXCreateFile(const GPathName& path);
bool PUNIXDeleteFile(const GPathName& path);  // false: nothing there; kErrIsADirectory for a folder
