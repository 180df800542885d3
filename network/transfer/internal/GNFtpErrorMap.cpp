// Implements the FTP connection's error map: result codes of the FTP component, the server's reply
// codes and the phase of the failing call to network message ids.
#include "network/transfer/internal/GNFtpErrorMap.h"

#include "network/core/GNMessageIds.h"

#include <iterator>
#include <string>

#include "network/core/internal/GNResultRanges.h"

namespace {

constexpr int32_t kServerReply = 141;

// Sorted by result.
const GNResultRange kResultRanges[] = {
    {100, 100, kGNErrRemotePortLocked},
    {101, 101, kGNErrRemoteHostLocked},
    {102, 102, kGNErrInvalidServerName},
    {104, 104, kGNErrAlreadyConnectedClose},
    {105, 105, kGNErrInternal},
    {106, 106, kGNErrLocalPortLocked},
    {107, 107, kGNErrLocalHostLocked},
    {109, 109, kGNErrMustBeActive},
    {112, 112, kGNErrMaxLineLengthLocked},
    {116, 116, kGNErrRemotePortZero},
    {117, 117, kGNErrUseConnectionLocked},
    {118, 118, kGNErrFirewall},
    {135, 135, kGNErrWouldBlock},
    {142, 142, kGNErrCommunication},
    {143, 143, kGNErrBusy},
    {144, 144, kGNErrLocalFile},
    {145, 145, kGNErrCannotReadLocalFileToSend},
    {146, 146, kGNErrNoRemoteFile},
    {147, 147, kGNErrDataInterface},
    {148, 148, kGNErrLocalFileExists},
    {149, 149, kGNErrCannotParseFileList},
    {201, 201, kGNErrTimedOut},
    {211, 211, kGNErrImpossibleInState},
    {212, 212, kGNErrImpossibleWhileConnected},
    {213, 213, kGNErrImpossibleWhileListening},
    {301, 301, kGNErrInterruptedOrTimedOut},
    {302, 302, kGNErrCannotOpenLocalFile},
    {303, 303, kGNErrCouldNotOpenFile},
    {311, 311, kGNErrDataAcceptFailed},
    {312, 312, kGNErrDataSelectFailed},
    {443, 443, kGNErrCodePageConversion},
    {1105, 1105, kGNErrAlreadyConnecting},
    {1117, 1117, kGNErrConnectFirst},
    {1119, 1119, kGNErrLocalHostLocked},
    {1120, 1120, kGNErrConnectionDropped},
    {10004, 10004, kGNErrInterruptedSystemCall},
    {10009, 10009, kGNErrBadFileNumber},
    {10013, 10013, kGNErrDataConnectionAccess},
    {10014, 10014, kGNErrCannotResolveServerAddress},
    {10022, 10022, kGNErrInvalidArgument},
    {10024, 10024, kGNErrTooManyOpenFiles},
    {10035, 10035, kGNErrWouldBlock},
    {10036, 10071, kGNErrInProgress},
    {10091, 10091, kGNErrInternal},
    {10092, 10092, kGNErrSocketLibraryVersion},
    {10093, 10093, kGNErrSocketLibraryNotLoaded},
    {11001, 11004, kGNErrHostNotFound},
};

struct ReplyMessage {
    const char* reply;
    int32_t messageId;
};

// Checked in order; "425" only counts while passive mode is on.
const ReplyMessage kReplyMessages[] = {
    {"550", kGNErrRemoteFileUnavailable}, {"450", kGNErrRemoteFileUnavailable}, {"530", kGNErrCannotLogIn},
    {"425", kGNErrPassiveNotSupported},   {"500", kGNErrCommandNotImplemented}, {"502", kGNErrCommandNotImplemented},
    {"553", kGNErrDataConnectionAccess},  {"554", kGNErrInvalidRestArgument},
};

int32_t MessageForReply(const char* lastError, bool passive)
{
    std::string text = lastError ? lastError : "";
    static const std::string kPrefix = "FTP protocol error: ";
    for (size_t at = text.find(kPrefix); at != std::string::npos; at = text.find(kPrefix, at))
        text.erase(at, kPrefix.size());
    const std::string reply = text.substr(0, 3);
    for (const ReplyMessage& row : kReplyMessages) {
        if (reply != row.reply || (row.messageId == kGNErrPassiveNotSupported && !passive))
            continue;
        return row.messageId;
    }
    return kGNErrFTPProtocol;
}

}  // namespace

int32_t GNFtpMessageIdForResult(int32_t result, int32_t phase, bool aborted, bool passive, const char* lastError)
{
    if (aborted)
        return kGNErrAborted;
    if (result == kServerReply)
        return MessageForReply(lastError, passive);
    const int32_t listed = GNMessageIdInRanges(kResultRanges, result, 0);
    return listed != 0 ? listed : GNFtpPhaseMessageId(phase);
}

int32_t GNFtpPhaseMessageId(int32_t phase)
{
    // By phase; 0 and unknown phases give the internal error.
    static const int32_t kPhaseMessages[] = {
        kGNErrInternal,         kGNErrCannotConnect,         kGNErrCannotLogIn,
        kGNErrBinaryModeFailed, kGNErrCannotWriteRemoteFile, kGNErrReadFromServerFailed};
    if (phase < 0 || phase >= int32_t(std::size(kPhaseMessages)))
        phase = kFtpPhaseCommand;
    return kPhaseMessages[phase];
}
