#pragma once

// What the tests of every road that replaces a user's file set up: a file another user shares with
// a group (owner 4701, group 4743, mode 0640, an access ACL that also lets user 4702 read, and a
// user attribute), in a plain folder, one that hands out a default ACL, or one whose
// set-group-ID bit hands out its group. Making them takes root.

#include <string>

namespace test_support {

enum class FolderKind { Plain, HandsOutAcl, HandsOutGroup };

struct FolderKindCase {
    const char* what;
    FolderKind kind;
};

inline constexpr FolderKindCase kFolderKinds[] = {
    {"plain folder", FolderKind::Plain},
    {"folder with a default ACL", FolderKind::HandsOutAcl},
    {"set-group-ID folder", FolderKind::HandsOutGroup},
};

// Makes the folder (its parent must exist) of the kind. False when it cannot.
bool MakeFolderOfKind(const std::string& folder, FolderKind kind);

// Gives the existing file the shared file's owner, group, ACL, mode and attribute. False when it
// cannot.
bool MakeSharedFile(const std::string& path);

}  // namespace test_support
