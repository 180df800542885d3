// Implements reading an HTTP answer's head: status line parts, header line kinds and fields.
#include "compat/ipworks/internal/HttpResponseHead.h"

#include <strings.h>

namespace ipworks {

namespace {

constexpr char kBlanks[] = " \t\r\n";

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

std::string TrimHeaderText(const std::string& text)
{
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

StatusLineParts ReadStatusLine(const std::string& line)
{
    StatusLineParts parts;
    const std::string text = TrimHeaderText(line);
    if (text.size() < 5 || strncasecmp(text.c_str(), "HTTP/", 5) != 0)
        return parts;
    size_t at = 5;
    while (at < text.size() && (IsDigit(text[at]) || text[at] == '.'))
        ++at;
    parts.version = text.substr(5, at - 5);
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    if (at + 3 > text.size() || !IsDigit(text[at]) || !IsDigit(text[at + 1]) || !IsDigit(text[at + 2]))
        return parts;
    // A fourth digit makes it no three-digit code.
    if (at + 3 < text.size() && IsDigit(text[at + 3]))
        return parts;
    parts.code = (text[at] - '0') * 100 + (text[at + 1] - '0') * 10 + (text[at + 2] - '0');
    parts.reason = TrimHeaderText(text.substr(at + 3));
    return parts;
}

std::string StatusLineOf(const std::string& version, int code, const std::string& reason)
{
    std::string line = "HTTP/" + version + " " + std::to_string(code);
    if (!reason.empty())
        line += " " + reason;
    return line;
}

HeaderLineKind KindOfHeaderLine(const std::string& line)
{
    // Only the empty line ends a head; a line of blanks or tabs is no end.
    if (line == "\r\n" || line == "\n" || line.empty())
        return HeaderLineKind::End;
    // libcurl takes the protocol name in any letter case; no field name holds a "/".
    if (strncasecmp(line.c_str(), "HTTP/", 5) == 0)
        return HeaderLineKind::Status;
    if (line[0] == ' ' || line[0] == '\t')
        return HeaderLineKind::Continuation;
    return line.find(':') != std::string::npos ? HeaderLineKind::Field : HeaderLineKind::Other;
}

void SplitHeaderField(const std::string& line, std::string& name, std::string& value)
{
    const size_t colon = line.find(':');
    name = TrimHeaderText(line.substr(0, colon));
    value = colon == std::string::npos ? std::string() : TrimHeaderText(line.substr(colon + 1));
}

int64_t ContentLengthOf(const std::string& value)
{
    if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoll(value);
}

std::string SingletonHeaderConflict(const std::vector<std::string>& contentLengths, size_t contentRangeCount)
{
    if (contentRangeCount > 1)
        return "Content-Range came " + std::to_string(contentRangeCount) + " times";
    for (const std::string& length : contentLengths)
        if (TrimHeaderText(length) != TrimHeaderText(contentLengths.front()))
            return "Content-Length values disagree";
    return std::string();
}

}  // namespace ipworks
