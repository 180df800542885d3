// Implements the FTP connection's error map: result codes of the FTP component, the server's reply
// codes and the phase of the failing call to network message ids.
#include "network/transfer/internal/GNFtpErrorMap.h"

#include <iterator>
#include <string>

#include "network/core/internal/GNResultRanges.h"

namespace {

constexpr int32_t kAborted = 10111172;
constexpr int32_t kServerReply = 141;
constexpr int32_t kFTPProtocolError = 10111110;
constexpr int32_t kPassiveNotSupported = 10111174;

// Sorted by result.
const GNResultRange kResultRanges[] = {
    {100, 100, 10111118},     {101, 101, 10111109},     {102, 102, 10111003},     {104, 104, 10111120},
    {105, 105, 10111001},     {106, 106, 10111121},     {107, 107, 10111122},     {109, 109, 10111123},
    {112, 112, 10111124},     {116, 116, 10111125},     {117, 117, 10111126},     {118, 118, 10111105},
    {135, 135, 10111062},     {142, 142, 10111111},     {143, 143, 10111106},     {144, 144, 10111134},
    {145, 145, 10111142},     {146, 146, 10111112},     {147, 147, 10111113},     {148, 148, 10111190},
    {149, 149, 10111041},     {201, 201, 10111010},     {211, 211, 10111127},     {212, 212, 10111128},
    {213, 213, 10111129},     {301, 301, 10111135},     {302, 302, 10111023},     {303, 303, 10111188},
    {311, 311, 10111114},     {312, 312, 10111115},     {443, 443, 10111189},     {1105, 1105, 10111130},
    {1117, 1117, 10111131},   {1119, 1119, 10111122},   {1120, 1120, 10111132},   {10004, 10004, 10111116},
    {10009, 10009, 10111133}, {10013, 10013, 10111052}, {10014, 10014, 10111005}, {10022, 10022, 10111030},
    {10024, 10024, 10111061}, {10035, 10035, 10111062}, {10036, 10071, 10111063}, {10091, 10091, 10111001},
    {10092, 10092, 10111099}, {10093, 10093, 10111100}, {11001, 11004, 10111101},
};

struct ReplyMessage {
    const char* reply;
    int32_t messageId;
};

// Checked in order; "425" only counts while passive mode is on.
const ReplyMessage kReplyMessages[] = {
    {"550", 10111027}, {"450", 10111027}, {"530", 10111026}, {"425", kPassiveNotSupported},
    {"500", 10111031}, {"502", 10111031}, {"553", 10111052}, {"554", 10111203},
};

int32_t MessageForReply(const char* lastError, bool passive)
{
    std::string text = lastError ? lastError : "";
    static const std::string kPrefix = "FTP protocol error: ";
    for (size_t at = text.find(kPrefix); at != std::string::npos; at = text.find(kPrefix, at))
        text.erase(at, kPrefix.size());
    const std::string reply = text.substr(0, 3);
    for (const ReplyMessage& row : kReplyMessages) {
        if (reply != row.reply || (row.messageId == kPassiveNotSupported && !passive))
            continue;
        return row.messageId;
    }
    return kFTPProtocolError;
}

}  // namespace

int32_t GNFtpMessageIdForResult(int32_t result, int32_t phase, bool aborted, bool passive, const char* lastError)
{
    if (aborted)
        return kAborted;
    if (result == kServerReply)
        return MessageForReply(lastError, passive);
    const int32_t listed = GNMessageIdInRanges(kResultRanges, result, 0);
    return listed != 0 ? listed : GNFtpPhaseMessageId(phase);
}

int32_t GNFtpPhaseMessageId(int32_t phase)
{
    // By phase; 0 and unknown phases give the internal error.
    static const int32_t kPhaseMessages[] = {10111001, 10111004, 10111026, 10111057, 10111035, 10111006};
    if (phase < 0 || phase >= int32_t(std::size(kPhaseMessages)))
        phase = kFtpPhaseCommand;
    return kPhaseMessages[phase];
}
