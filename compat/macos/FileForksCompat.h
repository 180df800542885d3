#pragma once

#include <cstdint>

#include "FileRefCompat.h"

// Forks of a file: the data fork (the file's bytes), the resource fork (the user attribute
// "user.org.netatalk.ResourceFork") and named forks (every other user attribute, named in full,
// "user.…"). A symbolic link, a folder and a file system without user attributes have no
// resource or named forks.

typedef int32_t FSIORefNum;
typedef unsigned long ByteCount;

enum : OSErr {
    fnOpnErr = -38,
    eofErr = -39,
    posErr = -40,
    fLckdErr = -45,
    opWrErr = -49,
    permErr = -54,
    wrPermErr = -61,
    errFSBadForkName = -1402,
    errFSBadForkRef = -1404,
    errFSForkNotFound = -1409,
    errFSMissingName = -1411,
    errFSNoMoreItems = -1417,
};

enum : int8_t {
    fsRdPerm = 1,
    fsWrPerm = 2,
    fsRdWrPerm = 3,
};

enum : uint16_t {
    fsAtMark = 0,
    fsFromStart = 1,
    fsFromLEOF = 2,
    fsFromMark = 3,
};

// Position of a fork iteration; zero it before the first call.
struct CatPositionRec {
    int32_t initialize;
    int16_t priv[6];
};

struct FSForkInfo {
    int8_t flags;
    int8_t permissions;
    uint32_t nodeID;
    uint32_t forkID;
    uint64_t currentPosition;
    uint64_t logicalEOF;
    uint64_t physicalEOF;
    uint64_t process;
};

OSErr FSGetDataForkName(HFSUniStr255* dataForkName);          // ""
OSErr FSGetResourceForkName(HFSUniStr255* resourceForkName);  // "RESOURCE_FORK"

// The next fork of a file: the data fork first, then the resource fork when it is not empty, then
// the named forks. errFSNoMoreItems after the last. Outputs may be null.
OSErr FSIterateForks(const FSRef* ref, CatPositionRec* forkIterator, HFSUniStr255* forkName, int64_t* forkSize,
                     uint64_t* forkPhysicalSize);

// Opens a fork of a file. Reading a resource or named fork that does not exist: errFSForkNotFound;
// writing one creates it when the fork is closed. Writing a locked file: permErr. Writing a
// resource fork on a file system without user attributes fails when the fork is closed.
OSErr FSOpenFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName, int8_t permissions,
                 FSIORefNum* forkRefNum);
// Reads up to requestCount bytes; eofErr (with the bytes read) when the end came first. The mark
// moves past the bytes read.
OSErr FSReadFork(FSIORefNum forkRefNum, uint16_t positionMode, int64_t positionOffset, ByteCount requestCount,
                 void* buffer, ByteCount* actualCount);
OSErr FSWriteFork(FSIORefNum forkRefNum, uint16_t positionMode, int64_t positionOffset, ByteCount requestCount,
                  const void* buffer, ByteCount* actualCount);
OSErr FSSetForkPosition(FSIORefNum forkRefNum, uint16_t positionMode, int64_t positionOffset);
OSErr FSGetForkSize(FSIORefNum forkRefNum, int64_t* forkSize);
// Closes the fork; a written resource or named fork is stored now and its error reported here.
OSErr FSCloseFork(FSIORefNum forkRefNum);

// Reports the forks this process has open, one per call. With desiredRefNum 0 the calls walk
// through them using *iterator, which starts at 0; any other desiredRefNum asks for that fork.
// errFSNoMoreItems after the last. Outputs may be null.
OSErr FSGetForkCBInfo(FSIORefNum desiredRefNum, FSVolumeRefNum volume, int16_t* iterator, FSIORefNum* actualRefNum,
                      FSForkInfo* forkInfo, FSRef* ref, HFSUniStr255* outForkName);

// ---- Beyond the File Manager ----

// Moves the source fork's bytes from its mark to its end to the destination's mark in the kernel,
// when both are data forks; both marks move on. *transferred gets the bytes moved (0 when the kernel
// cannot, which is no error: the caller goes on by reading and writing from the marks).
OSErr FSCompatTransferForkData(FSIORefNum source, FSIORefNum destination, int64_t* transferred);
// Moves the data bytes as FSCompatTransferForkData does; *reachedEnd tells whether the kernel moved
// them up to the source's end (nothing is left to read then).
OSErr FSCompatTransferForkDataToEnd(FSIORefNum source, FSIORefNum destination, int64_t* transferred, bool* reachedEnd);
// Takes over a descriptor open for writing on the regular file of `ref` as its data fork.
FSIORefNum FSCompatAdoptDataFork(const FSRef& ref, int descriptor);
// Sets the permission bits of the file behind an open data fork (a descriptor: no link is followed).
OSErr FSCompatSetDataForkMode(FSIORefNum forkRefNum, uint16_t mode);
// True while the process has a fork of the item open (the File Manager's "busy").
bool FSCompatItemHasOpenFork(const FSRef* ref);
