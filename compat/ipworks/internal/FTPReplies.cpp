// Implements the reading of FTP control replies.
#include "compat/ipworks/internal/FTPReplies.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <limits>

namespace ipworks {

bool IsDecimal(const std::string& text)
{
    return !text.empty() && text.size() <= 18 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::string WithoutLineEnd(std::string line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

int FtpReplyCodeOf(const std::string& line)
{
    if (line.size() < 3 || !IsDecimal(line.substr(0, 3)))
        return 0;
    if (line.size() > 3 && line[3] != ' ' && line[3] != '-')
        return 0;
    return std::stoi(line.substr(0, 3));
}

std::string FtpQuotedFolderOf(const std::string& line)
{
    size_t open = line.find('"');
    if (open == std::string::npos)
        return std::string();
    std::string folder;
    for (size_t i = open + 1; i < line.size(); ++i) {
        if (line[i] != '"') {
            folder += line[i];
            continue;
        }
        if (i + 1 < line.size() && line[i + 1] == '"') {
            folder += '"';
            ++i;
            continue;
        }
        return folder;
    }
    return std::string();
}

int64_t FtpSizeOfReply(const std::string& line)
{
    if (FtpReplyCodeOf(line) != 213)
        return -1;
    std::string size = line.size() > 4 ? line.substr(4) : std::string();
    while (!size.empty() && size.back() == ' ')
        size.pop_back();
    if (size.empty())
        return kFtpSizeUnreadable;
    int64_t value = 0;
    for (unsigned char c : size) {
        if (!std::isdigit(c) || value > (std::numeric_limits<int64_t>::max() - (c - '0')) / 10)
            return kFtpSizeUnreadable;
        value = value * 10 + (c - '0');
    }
    return value;
}

int64_t FtpBytesOfPreliminaryReply(const std::string& line)
{
    const int code = FtpReplyCodeOf(line);
    if (code < 100 || code >= 200)
        return -1;
    const size_t close = line.rfind(')');
    const size_t open = close == std::string::npos ? close : line.rfind('(', close);
    if (open == std::string::npos)
        return -1;
    const std::string inside = line.substr(open + 1, close - open - 1);
    const size_t blank = inside.find(' ');
    if (blank == std::string::npos || strcasecmp(inside.c_str() + blank, " bytes") != 0)
        return -1;
    const std::string count = inside.substr(0, blank);
    return IsDecimal(count) ? std::stoll(count) : -1;
}

}  // namespace ipworks
