// Implements reading an HTTP answer's head: status line parts, header line kinds and fields, the
// singleton headers' rule and the rule of whole answers.
#include "compat/ipworks/internal/HttpResponseHead.h"

#include <strings.h>

#include <algorithm>
#include <iterator>

namespace ipworks {

namespace {

constexpr char kBlanks[] = " \t\r\n";

constexpr int kPartialContent = 206;

// 2xx answers that never carry the whole representation a GET asks for: none at all (204, 205),
// or a delta the request never asked for (226).
constexpr int kNoWholeRepresentation[] = {204, 205, 226};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A plain decimal number short enough to hold; -1 otherwise.
int64_t DecimalOf(const std::string& text)
{
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoll(text);
}

// The members of a comma list, blanks trimmed; empty members are left out, as lists allow them.
std::vector<std::string> ListMembers(const std::string& value)
{
    std::vector<std::string> members;
    size_t start = 0;
    for (;;) {
        const size_t comma = value.find(',', start);
        std::string member = TrimHeaderText(value.substr(start, comma == std::string::npos ? comma : comma - start));
        if (!member.empty())
            members.push_back(member);
        if (comma == std::string::npos)
            return members;
        start = comma + 1;
    }
}

// The one length the values state together; -1 when a member is no plain number or they disagree.
int64_t AgreedLength(const std::vector<std::string>& values)
{
    int64_t agreed = -1;
    for (const std::string& value : values) {
        const std::vector<std::string> members = ListMembers(value);
        if (members.empty())
            return -1;
        for (const std::string& member : members) {
            const int64_t length = DecimalOf(member);
            if (length < 0 || (agreed >= 0 && length != agreed))
                return -1;
            agreed = length;
        }
    }
    return agreed;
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
    return AgreedLength({value});
}

std::string SingletonHeaderConflict(const std::vector<std::string>& contentLengths, size_t contentRangeCount)
{
    if (contentRangeCount > 1)
        return "Content-Range came " + std::to_string(contentRangeCount) + " times";
    if (!contentLengths.empty() && AgreedLength(contentLengths) < 0)
        return "Content-Length values disagree or are no plain numbers";
    return std::string();
}

int64_t WholeRangeLength(const std::string& contentRange)
{
    const std::string text = TrimHeaderText(contentRange);
    if (strncasecmp(text.c_str(), "bytes ", 6) != 0)
        return -1;
    const size_t dash = text.find('-', 6);
    const size_t slash = text.find('/', 6);
    if (dash == std::string::npos || slash == std::string::npos || dash > slash)
        return -1;
    const int64_t first = DecimalOf(TrimHeaderText(text.substr(6, dash - 6)));
    const int64_t last = DecimalOf(text.substr(dash + 1, slash - dash - 1));
    const int64_t complete = DecimalOf(text.substr(slash + 1));
    return first == 0 && complete > 0 && last == complete - 1 ? complete : -1;
}

bool IsWholeAnswer(const std::string& verb, bool intoLocalFile, int status, bool rangeAsked,
                   const std::string& contentRange)
{
    if (status < 200 || status >= 300)
        return false;
    if (verb != "GET" && !intoLocalFile)
        return true;
    if (status == kPartialContent)
        return rangeAsked || WholeRangeLength(contentRange) > 0;
    return !rangeAsked && std::find(std::begin(kNoWholeRepresentation), std::end(kNoWholeRepresentation), status) ==
                              std::end(kNoWholeRepresentation);
}

}  // namespace ipworks
