#pragma once

#include <cstdint>

// The File Manager's result codes that the file stand-in returns, and their source: errno.

typedef int16_t OSErr;

enum : OSErr {
    dskFulErr = -34,
    nsvErr = -35,
    ioErr = -36,
    bdNamErr = -37,
    memFullErr = -41,
    tmfoErr = -42,
    fnfErr = -43,
    vLckdErr = -46,
    fBsyErr = -47,
    dupFNErr = -48,
    paramErr = -50,
    rfNumErr = -51,
    notAFileErr = -1302,
    diffVolErr = -1303,
    errFSFileTooBig = -1310,
    errFSBadFSRef = -1401,
    errFSNotAFolder = -1407,
    errFSNameTooLong = -1410,
    errFSRefsDifferent = -1420,
    afpAccessDenied = -5000,
};

// The result code of a failed system call's errno (0 gives 0). Numbers without a code of their
// own give ioErr.
OSErr FSCompatErrorFromErrno(int error);
