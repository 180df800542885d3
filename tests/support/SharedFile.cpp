// Implements the tests' shared file and the folders it is replaced in.
#include "SharedFile.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "ItemMetadata.h"

namespace test_support {

namespace {

constexpr uid_t kOwner = 4701;
constexpr uid_t kReader = 4702;
constexpr gid_t kGroup = 4743;
constexpr gid_t kFolderGroup = 4744;

bool SetAttribute(const std::string& path, const char* name, const std::string& value)
{
    return setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

}  // namespace

bool MakeFolderOfKind(const std::string& folder, FolderKind kind)
{
    if (mkdir(folder.c_str(), 0755) != 0)
        return false;
    switch (kind) {
    case FolderKind::Plain:
        return true;
    case FolderKind::HandsOutAcl:
        // Everyone may do everything with what is made here, and group 100 is named besides.
        return SetAttribute(
            folder, "system.posix_acl_default",
            AclBytes(
                {{0x01, 7, kNoAclId}, {0x04, 7, kNoAclId}, {0x08, 7, 100}, {0x10, 7, kNoAclId}, {0x20, 7, kNoAclId}}));
    case FolderKind::HandsOutGroup:
        return chown(folder.c_str(), uid_t(-1), kFolderGroup) == 0 && chmod(folder.c_str(), 02777) == 0;
    }
    return false;
}

bool MakeSharedFile(const std::string& path)
{
    // Owner rw-, user 4702 r--, owning group r--, mask r--, others ---: mode 0640.
    return chown(path.c_str(), kOwner, kGroup) == 0 &&
           SetAttribute(path, "system.posix_acl_access",
                        AclBytes({{0x01, 6, kNoAclId},
                                  {0x02, 4, kReader},
                                  {0x04, 4, kNoAclId},
                                  {0x10, 4, kNoAclId},
                                  {0x20, 0, kNoAclId}})) &&
           SetAttribute(path, "user.note", "shared with the group") && chmod(path.c_str(), 0640) == 0;
}

}  // namespace test_support
