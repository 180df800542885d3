// Implements the FTP connection's error map: result codes of the FTP component, the server's reply
// codes and the phase of the failing call to network message ids.
#include "network/transfer/internal/GNFtpErrorMap.h"

#include <iterator>
#include <string>

#include "network/core/internal/GNMessageIds.h"
#include "network/core/internal/GNResultRanges.h"

namespace {

constexpr int32_t kServerReply = 141;

// The FTP component's own rows, sorted by result; the shared rows follow them.
const GNResultRange kResultRanges[] = {
    {142, 142, kGNErrCommunication},
    {143, 143, kGNErrBusy},
    {144, 144, kGNErrLocalFile},
    {145, 145, kGNErrCannotReadLocalFileToSend},
    {146, 146, kGNErrNoRemoteFile},
    {147, 147, kGNErrDataInterface},
    {148, 148, kGNErrLocalFileExists},
    {149, 149, kGNErrCannotParseFileList},
    {301, 301, kGNErrInterruptedOrTimedOut},
    {302, 302, kGNErrCannotOpenLocalFile},
    {311, 311, kGNErrDataAcceptFailed},
    {312, 312, kGNErrDataSelectFailed},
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
    const int32_t listed = GNMessageIdOfResult(kResultRanges, result, 0);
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
