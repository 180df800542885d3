#pragma once

#include <cstdint>

// The library's message ids by name: the codes its exceptions carry, which are also the ids of
// the message table in GExceptionMessages.cpp. A test checks that both hold the same ids.
// Names say what the message says; kMsg names are context texts, not failures.
// clang-format off
#define BRIVEL_ERROR_CODES(X) \
    /* General failures and the coding libraries. */ \
    X(kErrGeneral, 2450) \
    X(kErrOutOfMemory, 2451) \
    X(kErrInvalidDataToDecode, 2452) \
    X(kErrUnexpectedEndOfData, 2453) \
    X(kErrCannotReadFile, 2454) \
    X(kErrZLib, 2455) \
    X(kErrJPEGLibrary, 2456) \
    X(kErrPNGFilterTag, 2457) \
    X(kErrTIFFLibrary, 2458) \
    X(kErrCanceled, 2459) \
    X(kErrCannotOpenStreamFile, 2460) \
    X(kErrJasperLibrary, 2461) \
    X(kErrInvalidDataToEncode, 2462) \
    X(kErrAESKeyLength, 2463) \
    X(kErrCannotWriteFile, 2464) \
    /* Files, folders and volumes. */ \
    X(kErrDirectoryFull, 40000) \
    X(kErrDiskFull, 40001) \
    X(kErrVolumeNotFound, 40002) \
    X(kErrIO, 40003) \
    X(kErrBadName, 40004) \
    X(kErrFileNotOpen, 40005) \
    X(kErrEndOfFile, 40006) \
    X(kErrPositionBeforeStart, 40007) \
    X(kErrMemoryFullOrFileTooBig, 40008) \
    X(kErrTooManyFilesOpen, 40009) \
    X(kErrNotFound, 40010) \
    X(kErrVolumeLockedByHardware, 40011) \
    X(kErrFileLocked, 40012) \
    X(kErrVolumeLockedBySoftware, 40013) \
    X(kErrDirectoryNotEmpty, 40014) \
    X(kErrDuplicateName, 40015) \
    X(kErrAlreadyOpenForWriting, 40016) \
    X(kErrInvalidParameter, 40017) \
    X(kErrInvalidRefNum, 40018) \
    X(kErrVolumeOffline, 40019) \
    X(kErrPermissionDenied, 40020) \
    X(kErrNoSuchDrive, 40021) \
    X(kErrNotMacDisk, 40022) \
    X(kErrRename, 40023) \
    X(kErrWriteNotPermitted, 40024) \
    X(kErrDirectoryNotFound, 40025) \
    X(kErrBadMove, 40026) \
    X(kErrNoDesktopManager, 40027) \
    X(kErrFileSystemInternal, 40028) \
    X(kErrDriverDisconnected, 40029) \
    X(kErrFileIDNotFound, 40030) \
    X(kErrFileIDExists, 40031) \
    X(kErrIsADirectory, 40032) \
    X(kErrDifferentVolumes, 40033) \
    X(kErrCatalogChanged, 40034) \
    X(kErrExchangeWithItself, 40035) \
    X(kErrPositionTooLarge, 40036) \
    X(kErrFileTooLarge, 40037) \
    X(kErrInvalidFSRef, 40038) \
    X(kErrInvalidForkName, 40039) \
    X(kErrNullBuffer, 40040) \
    X(kErrForkNotOpen, 40041) \
    X(kErrBadInfoBitmap, 40042) \
    X(kErrNullCatalogInfo, 40043) \
    X(kErrNotAFolder, 40044) \
    X(kErrForkNotFound, 40045) \
    X(kErrNameTooLong, 40046) \
    X(kErrNameMissing, 40047) \
    X(kErrForkExists, 40048) \
    X(kErrBadIteratorFlags, 40049) \
    X(kErrBadIterator, 40050) \
    X(kErrIteratorNotSupported, 40051) \
    X(kErrUnknown, 40052) \
    /* Applications and packages. */ \
    X(kErrNotAnApplication, 40053) \
    X(kErrDataUnavailable, 40054) \
    X(kErrNoMatchingApplication, 40055) \
    X(kErrDataFormat, 40056) \
    X(kErrLaunchInProgress, 40057) \
    X(kErrLaunchServer, 40058) \
    X(kErrCannotHideExtension, 40059) \
    X(kErrApplicationVersionNotFound, 40060) \
    X(kErrPackageRootNotFound, 40061) \
    X(kErrFrameworkRootNotFound, 40062) \
    X(kErrNoUniqueName, 40063) \
    X(kErrNoAccess, 40064) \
    X(kErrDestinationExists, 40065) \
    X(kErrPathNotRelative, 40066) \
    X(kErrPathNotAbsolute, 40067) \
    X(kErrInvalidPath, 40068) \
    X(kErrApplicationRootNotFound, 40069) \
    X(kErrBundleNotFound, 40070) \
    /* Failures reported by the operating system. */ \
    X(kErrWin32HResult, 40071) \
    X(kErrWin32Shell, 40072) \
    X(kErrWin32System, 40073) \
    X(kErrUnixSystem, 40074) \
    /* Texts of exception contexts: what was being done (%1, %2 are paths). */ \
    X(kMsgMoving, 40075) \
    X(kMsgCopying, 40076) \
    X(kMsgCopyingPermissions, 40077) \
    X(kMsgCreatingAlias, 40078) \
    X(kMsgOpeningInApplication, 40079) \
    /* Path names and file locks. */ \
    X(kErrURLAsPathName, 40090) \
    X(kErrFilesNotLocked, 40091) \
    X(kErrCouldNotLock, 40092) \
    X(kErrLockFileInUse, 40093) \
    X(kErrCreatedByAnotherUser, 40094) \
    /* Talking to other applications. */ \
    X(kErrApplicationNotOpened, 40100) \
    X(kErrNoProcessNumber, 40101) \
    X(kErrBuildAppleEvent, 40102) \
    X(kErrSendAppleEvent, 40103) \
    X(kErrLaunchFailed, 40104) \
    X(kErrApplicationReturnedError, 40105) \
    X(kErrCommandFailed, 40106) \
    /* Inter-process messages and shared memory. */ \
    X(kErrIPCNotListening, 40150) \
    X(kErrIPCBroadcastIncomplete, 40151) \
    X(kErrIPCTargetNotRunning, 40152) \
    X(kErrIPCMessageTooLarge, 40153) \
    X(kErrIPCUnknownVersion, 40154) \
    X(kErrIPCNoData, 40155) \
    X(kErrShmNoSpaceToWrite, 40160) \
    X(kErrShmNotEnoughData, 40161) \
    X(kErrShmInvalidName, 40162) \
    X(kErrShmReadFailed, 40163) \
    X(kErrShmWriteFailed, 40164) \
    X(kErrShmCannotOpen, 40165) \
    X(kErrShmCannotCreate, 40166) \
    X(kErrShmCannotMap, 40167) \
    X(kErrShmOtherSize, 40168) \
    X(kErrShmCannotInitialize, 40169) \
    X(kErrShmCannotResize, 40170) \
    X(kErrShmTooManyInstances, 40171) \
    /* Locks and events. */ \
    X(kErrMutexCannotCreate, 40200) \
    X(kErrMutexInvalidName, 40201) \
    X(kErrMutexCannotLock, 40202) \
    X(kErrMutexCannotUnlock, 40203) \
    X(kErrMutexCannotCreateCommon, 40204) \
    X(kErrEventCannotCreate, 40205) \
    X(kErrEventCannotSet, 40206) \
    X(kErrEventCannotRelease, 40207) \
    /* Loading code and starting threads. */ \
    X(kErrCannotLoadBundle, 40250) \
    X(kErrCannotLoadMethod, 40251) \
    X(kErrCannotLoadVariable, 40252) \
    X(kErrThreadNoResources, 40253) \
    X(kErrThreadInvalidAttributes, 40254) \
    X(kErrThreadPermissionDenied, 40255) \
    X(kErrThreadCannotCreate, 40256) \
    X(kErrRandomAlreadyInitialised, 40270)
// clang-format on

// One enumerator per message id; converts to the int32_t code GException takes.
enum GErrorCode : int32_t {
#define BRIVEL_ERROR_CODE_ENUMERATOR(name, id) name = id,
    BRIVEL_ERROR_CODES(BRIVEL_ERROR_CODE_ENUMERATOR)
#undef BRIVEL_ERROR_CODE_ENUMERATOR
};
