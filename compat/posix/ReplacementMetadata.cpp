// Implements the metadata a replacement takes over from the file it replaces.
#include "ReplacementMetadata.h"

#include <sys/stat.h>

#include <cerrno>

namespace PosixCopy {

int CarryOntoReplacement(const Source& old, int made)
{
    unsigned notKept = 0;
    return CarryOntoReplacement(old, made, notKept);
}

int CarryOntoReplacement(const Source& old, int made, unsigned& notKept)
{
    struct stat replacement {};
    if (fstat(made, &replacement) != 0)
        return errno;
    // What the replacement was given (a folder with the set-group-ID bit gives its group, one with
    // a default ACL an access ACL), not what the process would give.
    Creation creation;
    creation.uid = replacement.st_uid;
    creation.gid = replacement.st_gid;
    creation.handsOutAcls = true;
    return CarryAllButTimes(old, made, creation, notKept);
}

}  // namespace PosixCopy
