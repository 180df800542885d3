#pragma once

#include <cstdint>

class GPathName;
class PMacFolderWalk;

// Folder copies and deletions through open folder descriptors: each item is looked at once,
// relative to its open folder, and no link is ever followed below the given folders. Anything the
// descriptor walk does not handle itself (other kinds of items, files with forks or Finder
// information, links or files where a folder is to go) is handed to the path-based calls, so that
// the results are theirs.
namespace PMacFolderTree {

// The path-based copy of one folder's contents (and with folderAttributes their dates and
// permissions), for a subtree the descriptor walk hands over.
using PathCopy = void (*)(PMacFolderWalk& walk, const GPathName& source, const GPathName& destination,
                          bool replaceExisting, bool folderAttributes);

// Copies the source folder's contents into the destination folder (made when the first item
// needs it), each file with its forks, dates, Finder flags and mode. False, with nothing done,
// when either top folder cannot be opened: the path-based copy then decides. With folderAttributes
// every item below the source also gets the dates and permissions that the folder date and
// permission walks would give it, in the same pass.
bool CopyContents(PMacFolderWalk& walk, const GPathName& source, const GPathName& destination, bool replaceExisting,
                  bool folderAttributes, PathCopy pathCopy);

// Copies one regular file without forks or Finder information to a free destination name in one
// pass on the open file: data, mode, and access and modification times to the nanosecond; no
// metadata record, since the source has none to carry. False, with nothing done, for any other file or when
// the name is taken: the path-based calls then decide.
bool CopyFile(const GPathName& source, const GPathName& destination);

// Removes everything in the folder, links as themselves; allRemoved is false when a folder entered
// before was left. False, with nothing done, when the folder cannot be opened (the path-based walk
// then decides).
bool DeleteContents(PMacFolderWalk& walk, const GPathName& folder, bool& allRemoved);

}  // namespace PMacFolderTree
