// The network kit's message ids by name: the codes its exceptions carry (network messages and
// e-mail error texts), which are also the ids of its message tables in GNMessageTables.cpp. A test
// checks that both hold the same ids.
#pragma once

#include <cstdint>

// clang-format off
#define GN_MESSAGE_IDS(X) \
    /* Connections, servers and local files. */ \
    X(kGNErrGeneral, 10111000) \
    X(kGNErrInternal, 10111001) \
    X(kGNErrFTPConnectionAlreadyOpen, 10111002) \
    X(kGNErrInvalidServerName, 10111003) \
    X(kGNErrCannotConnect, 10111004) \
    X(kGNErrCannotResolveServerAddress, 10111005) \
    X(kGNErrReadFromServerFailed, 10111006) \
    X(kGNErrWriteToServerFailed, 10111007) \
    X(kGNErrEndOfDataStream, 10111008) \
    X(kGNErrBlockingOperationInProgress, 10111009) \
    X(kGNErrTimedOut, 10111010) \
    X(kGNErrCannotSynchronize, 10111011) \
    X(kGNErrServerClosedConnection, 10111012) \
    X(kGNErrServerNotReady, 10111013) \
    X(kGNErrServerNotAvailable, 10111014) \
    X(kGNErrUnknownServerProblem, 10111015) \
    X(kGNErrCanceled, 10111016) \
    X(kGNErrConnectionReadOnly, 10111017) \
    X(kGNErrConnectionWriteOnly, 10111018) \
    X(kGNErrInvalidFileType, 10111019) \
    X(kGNErrConnectionPassive, 10111020) \
    X(kGNErrCannotDetermineServerAddress, 10111021) \
    X(kGNErrCannotCreateLocalFile, 10111022) \
    X(kGNErrCannotOpenLocalFile, 10111023) \
    X(kGNErrCannotReadLocalFile, 10111024) \
    X(kGNErrCannotWriteLocalFile, 10111025) \
    X(kGNErrCannotLogIn, 10111026) \
    X(kGNErrRemoteFileUnavailable, 10111027) \
    X(kGNErrInsufficientStorage, 10111028) \
    /* Server commands and file transfers. */ \
    X(kGNErrInvalidCommand, 10111029) \
    X(kGNErrInvalidArgument, 10111030) \
    X(kGNErrCommandNotImplemented, 10111031) \
    X(kGNErrBadCommandSequence, 10111032) \
    X(kGNErrNotLoggedIn, 10111033) \
    X(kGNErrAccountRequired, 10111034) \
    X(kGNErrCannotWriteRemoteFile, 10111035) \
    X(kGNErrStorageAllocationExceeded, 10111036) \
    X(kGNErrInvalidFileName, 10111037) \
    X(kGNErrUnexpectedReplyCode, 10111038) \
    X(kGNErrRestartNotSupported, 10111039) \
    X(kGNErrNoFileList, 10111040) \
    X(kGNErrCannotParseFileList, 10111041) \
    X(kGNErrEndOfFileList, 10111042) \
    X(kGNErrNotSupportedByServer, 10111043) \
    X(kGNErrInvalidProxyType, 10111044) \
    X(kGNErrCannotLogInToProxy, 10111045) \
    X(kGNErrNoWildcardMatch, 10111046) \
    X(kGNErrInvalidLocalPath, 10111047) \
    X(kGNErrCannotResynchronizeProxy, 10111048) \
    X(kGNErrNoClientCredentials, 10111049) \
    X(kGNErrCannotValidateCertificate, 10111050) \
    X(kGNErrSecureNegotiationFailed, 10111051) \
    X(kGNErrDataConnectionAccess, 10111052) \
    X(kGNErrRetryOperation, 10111053) \
    X(kGNErrLoadFTPLibraryFailed, 10111054) \
    X(kGNErrLoadSMTPLibraryFailed, 10111055) \
    X(kGNErrLoadMessageLibraryFailed, 10111056) \
    X(kGNErrBinaryModeFailed, 10111057) \
    X(kGNErrCannotEnterSubfolder, 10111058) \
    X(kGNErrCannotCreateSubfolder, 10111059) \
    X(kGNErrDataConnectionWait, 10111060) \
    /* Socket failures, in the order of the socket error numbers. */ \
    X(kGNErrTooManyOpenFiles, 10111061) \
    X(kGNErrWouldBlock, 10111062) \
    X(kGNErrInProgress, 10111063) \
    X(kGNErrAlreadyInProgress, 10111064) \
    X(kGNErrNotASocket, 10111065) \
    X(kGNErrDestinationRequired, 10111066) \
    X(kGNErrMessageTooLong, 10111067) \
    X(kGNErrWrongProtocolType, 10111068) \
    X(kGNErrBadProtocolOption, 10111069) \
    X(kGNErrProtocolNotSupported, 10111070) \
    X(kGNErrSocketTypeNotSupported, 10111071) \
    X(kGNErrNotSupportedOnSocket, 10111072) \
    X(kGNErrProtocolFamilyNotSupported, 10111073) \
    X(kGNErrAddressFamilyNotSupported, 10111074) \
    X(kGNErrAddressInUse, 10111075) \
    X(kGNErrAddressNotAvailable, 10111076) \
    X(kGNErrNetworkDown, 10111077) \
    X(kGNErrNetworkUnreachable, 10111078) \
    X(kGNErrNetworkReset, 10111079) \
    X(kGNErrConnectionAborted, 10111080) \
    X(kGNErrConnectionReset, 10111081) \
    X(kGNErrNoBufferSpace, 10111082) \
    X(kGNErrAlreadyConnected, 10111083) \
    X(kGNErrNotConnected, 10111084) \
    X(kGNErrSendAfterShutdown, 10111085) \
    X(kGNErrTooManyReferences, 10111086) \
    X(kGNErrConnectionTimedOut, 10111087) \
    X(kGNErrConnectionRefused, 10111088) \
    X(kGNErrSymbolicLinkLoop, 10111089) \
    X(kGNErrNameTooLong, 10111090) \
    X(kGNErrHostDown, 10111091) \
    X(kGNErrNoRouteToHost, 10111092) \
    X(kGNErrFolderNotEmpty, 10111093) \
    X(kGNErrTooManyProcesses, 10111094) \
    X(kGNErrTooManyUsers, 10111095) \
    X(kGNErrQuotaExceeded, 10111096) \
    X(kGNErrStaleFileHandle, 10111097) \
    X(kGNErrRemotePathTooDeep, 10111098) \
    X(kGNErrSocketLibraryVersion, 10111099) \
    X(kGNErrSocketLibraryNotLoaded, 10111100) \
    /* Host look-ups. */ \
    X(kGNErrHostNotFound, 10111101) \
    X(kGNErrHostTryAgain, 10111102) \
    X(kGNErrHostNoRecovery, 10111103) \
    X(kGNErrHostNoAddress, 10111104) \
    /* Component states and protocols. */ \
    X(kGNErrFirewall, 10111105) \
    X(kGNErrBusy, 10111106) \
    X(kGNErrInvalidURLScheme, 10111107) \
    X(kGNErrInterrupted, 10111108) \
    X(kGNErrRemoteHostLocked, 10111109) \
    X(kGNErrFTPProtocol, 10111110) \
    X(kGNErrCommunication, 10111111) \
    X(kGNErrNoRemoteFile, 10111112) \
    X(kGNErrDataInterface, 10111113) \
    X(kGNErrDataAcceptFailed, 10111114) \
    X(kGNErrDataSelectFailed, 10111115) \
    X(kGNErrInterruptedSystemCall, 10111116) \
    X(kGNErrRangeNotSupported, 10111117) \
    X(kGNErrRemotePortLocked, 10111118) \
    X(kGNErrCannotOpenAttachedFile, 10111119) \
    X(kGNErrAlreadyConnectedClose, 10111120) \
    X(kGNErrLocalPortLocked, 10111121) \
    X(kGNErrLocalHostLocked, 10111122) \
    X(kGNErrMustBeActive, 10111123) \
    X(kGNErrMaxLineLengthLocked, 10111124) \
    X(kGNErrRemotePortZero, 10111125) \
    X(kGNErrUseConnectionLocked, 10111126) \
    X(kGNErrImpossibleInState, 10111127) \
    X(kGNErrImpossibleWhileConnected, 10111128) \
    X(kGNErrImpossibleWhileListening, 10111129) \
    X(kGNErrAlreadyConnecting, 10111130) \
    X(kGNErrConnectFirst, 10111131) \
    X(kGNErrConnectionDropped, 10111132) \
    X(kGNErrBadFileNumber, 10111133) \
    X(kGNErrLocalFile, 10111134) \
    X(kGNErrInterruptedOrTimedOut, 10111135) \
    /* Mail, HTTP and MIME. */ \
    X(kGNErrSMTPProtocol, 10111136) \
    X(kGNErrServerCommunication, 10111137) \
    X(kGNErrNoMailServer, 10111138) \
    X(kGNErrNoSender, 10111139) \
    X(kGNErrNoRecipient, 10111140) \
    X(kGNErrBusyExecuting, 10111141) \
    X(kGNErrCannotReadLocalFileToSend, 10111142) \
    X(kGNErrInvalidCookieIndex, 10111143) \
    X(kGNErrNetworkUnavailable, 10111144) \
    X(kGNErrHTTPProtocol, 10111145) \
    X(kGNErrLoadKitFrameworkFailed, 10111146) \
    X(kGNErrLoadKitLibraryFailed, 10111147) \
    X(kGNErrInvalidImageIndex, 10111148) \
    X(kGNErrInvalidAttachmentIndex, 10111149) \
    X(kGNErrCannotCreateFile, 10111150) \
    X(kGNErrCannotOpenFile, 10111151) \
    X(kGNErrCannotReadFile, 10111152) \
    X(kGNErrCannotWriteFile, 10111153) \
    X(kGNErrInvalidPartIndex, 10111154) \
    X(kGNErrUnknownMIMEType, 10111155) \
    X(kGNErrNoMIMEBoundary, 10111156) \
    X(kGNErrNoFileGiven, 10111157) \
    X(kGNErrClassBusy, 10111158) \
    X(kGNErrCannotCreateDecodeFile, 10111159) \
    X(kGNErrCannotReadMessageFile, 10111160) \
    X(kGNErrNoHeaderSeparator, 10111161) \
    X(kGNErrNoSeparator, 10111162) \
    X(kGNErrStreamNotSeekable, 10111163) \
    /* SFTP. */ \
    X(kGNErrSFTPVersionUnsupported, 10111165) \
    X(kGNErrSFTPCommandFailed, 10111166) \
    X(kGNErrRenameNotSupported, 10111167) \
    X(kGNErrInvalidServerResponse, 10111168) \
    X(kGNErrPathDoesNotExist, 10111169) \
    X(kGNErrNoLocalOrRemoteFile, 10111170) \
    X(kGNErrLocalFileExistsNoOverwrite, 10111171) \
    X(kGNErrAborted, 10111172) \
    X(kGNErrUnsupportedServerType, 10111173) \
    X(kGNErrPassiveNotSupported, 10111174) \
    X(kGNErrLoadSSHKitFailed, 10111176) \
    /* Directory (%1 the result code, %2 its text). */ \
    X(kGNErrDirectoryBind, 10111178) \
    X(kGNErrLDAPBind, 10111179) \
    X(kGNErrLDAPSearch, 10111180) \
    X(kGNErrBaseDNSearch, 10111181) \
    X(kGNErrDirectoryServerName, 10111182) \
    X(kGNErrDirectoryServerPort, 10111183) \
    X(kGNErrDirectoryDN, 10111184) \
    X(kGNErrDirectoryPassword, 10111185) \
    X(kGNErrDirectoryBindFailed, 10111186) \
    X(kGNErrDirectoryUnknown, 10111187) \
    /* Files, code pages and security. */ \
    X(kGNErrCouldNotOpenFile, 10111188) \
    X(kGNErrCodePageConversion, 10111189) \
    X(kGNErrLocalFileExists, 10111190) \
    X(kGNErrSecurityLibrary, 10111191) \
    X(kGNErrCertificateStore, 10111192) \
    X(kGNErrCertificateNotFound, 10111193) \
    X(kGNErrSecurityCredentials, 10111194) \
    X(kGNErrCertificateChainNotFound, 10111195) \
    X(kGNErrCertificateChainNotVerified, 10111196) \
    X(kGNErrHandshake, 10111197) \
    X(kGNErrCertificateVerification, 10111198) \
    X(kGNErrClientCertificateNotFound, 10111199) \
    X(kGNErrServerCertificateNotFound, 10111200) \
    X(kGNErrEncryption, 10111201) \
    X(kGNErrDecryption, 10111202) \
    X(kGNErrInvalidRestArgument, 10111203) \
    /* Downloads into local files. */ \
    X(kGNErrLocalFileChanged, 10111204) \
    X(kGNErrLocalFileAttributesNotKept, 10111205) \
    /* E-mail status texts. */ \
    X(kGNMailCreating, 99500) \
    X(kGNMailConnecting, 99501) \
    X(kGNMailSending, 99502) \
    X(kGNMailSent, 99503) \
    X(kGNMailSendFailed, 99504) \
    X(kGNMailCheckHostName, 99505) \
    X(kGNMailCheckPort, 99506) \
    X(kGNMailServerError, 99507) \
    X(kGNMailConnectionLost, 99508) \
    X(kGNMailDetail, 99509) \
    /* E-mail error texts: the failing step, the code and the joining "or". */ \
    X(kGNMailErrServer, 99600) \
    X(kGNMailErrPort, 99601) \
    X(kGNMailErrConnect, 99602) \
    X(kGNMailErrSend, 99603) \
    X(kGNMailErrInitialise, 99604) \
    X(kGNMailErrCodeText, 99605) \
    X(kGNMailOrText, 99606)
// clang-format on

// One enumerator per message id; converts to the int32_t code GNException takes.
enum GNMessageId : int32_t {
#define GN_MESSAGE_ID_ENUMERATOR(name, id) name = id,
    GN_MESSAGE_IDS(GN_MESSAGE_ID_ENUMERATOR)
#undef GN_MESSAGE_ID_ENUMERATOR
};
