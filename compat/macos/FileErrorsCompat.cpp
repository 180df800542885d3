#include "FileErrorsCompat.h"

#include <cerrno>

namespace {

struct ErrnoCode {
    int error;
    OSErr code;
};

// The one place where system errors become File Manager codes; the library's message table
// is keyed by the codes.
const ErrnoCode kErrnoCodes[] = {
    {ENOENT, fnfErr},          {ENOTDIR, errFSNotAFolder}, {ELOOP, fnfErr},  // a link loop leads to no item
    {EEXIST, dupFNErr},        {ENOTEMPTY, fBsyErr},       {EBUSY, fBsyErr},  {ETXTBSY, fBsyErr},
    {EACCES, afpAccessDenied}, {EPERM, afpAccessDenied},   {EROFS, vLckdErr}, {EXDEV, diffVolErr},
    {ENOSPC, dskFulErr},       {EDQUOT, dskFulErr},        {EIO, ioErr},      {ENAMETOOLONG, errFSNameTooLong},
    {EINVAL, paramErr},        {EMFILE, tmfoErr},          {ENFILE, tmfoErr}, {ENOMEM, memFullErr},
    {EISDIR, notAFileErr},     {EFBIG, errFSFileTooBig},   {EBADF, rfNumErr},
};

}  // namespace

OSErr FSCompatErrorFromErrno(int error)
{
    if (error == 0)
        return 0;
    for (const ErrnoCode& entry : kErrnoCodes) {
        if (entry.error == error)
            return entry.code;
    }
    return ioErr;
}
