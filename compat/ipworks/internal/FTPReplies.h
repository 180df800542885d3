// Reading the FTP component's control replies: a line's reply code, the folder of a 257 reply and
// the sizes a server states for a file (the 213 reply of SIZE, the "(N bytes)" of a 150 reply).
#pragma once

#include <cstdint>
#include <string>

namespace ipworks {

// Decimal digits only, at most 18 of them (so the number fits an int64_t).
bool IsDecimal(const std::string& text);
// The line without its trailing CR and LF.
std::string WithoutLineEnd(std::string line);
// The three-digit code a reply line starts with ("226 ok", "150-more"), 0 for no reply line.
int FtpReplyCodeOf(const std::string& line);
// The working folder of a 257 reply: the text between the first and the closing double quote,
// doubled quotes standing for one; empty without a closing quote.
std::string FtpQuotedFolderOf(const std::string& line);
// The size a "213 N" reply states, -1 for a reply of another code, kFtpSizeUnreadable for a 213
// that holds anything but one decimal number that fits an int64_t.
constexpr int64_t kFtpSizeUnreadable = -2;
int64_t FtpSizeOfReply(const std::string& line);
// The byte count a preliminary reply such as "150 Opening BINARY mode data connection for f (1234
// bytes)" states, -1 when it states none.
int64_t FtpBytesOfPreliminaryReply(const std::string& line);

}  // namespace ipworks
