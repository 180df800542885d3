// Implements the splitting of FTP long-listing lines.
#include "compat/ipworks/internal/FTPListingLine.h"

#include "compat/ipworks/internal/FTPReplies.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace ipworks {

namespace {

// One run of non-blanks of a line, with where it starts and ends.
struct Token {
    std::string text;
    size_t start;
    size_t end;
};

std::vector<Token> TokensOf(const std::string& line)
{
    std::vector<Token> tokens;
    size_t at = 0;
    while (at < line.size()) {
        size_t start = line.find_first_not_of(' ', at);
        if (start == std::string::npos)
            break;
        size_t end = line.find(' ', start);
        if (end == std::string::npos)
            end = line.size();
        tokens.push_back({line.substr(start, end - start), start, end});
        at = end;
    }
    return tokens;
}

bool IsMonthName(const std::string& text)
{
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    if (text.size() != 3)
        return false;
    for (const char* month : kMonths)
        if (strcasecmp(text.c_str(), month) == 0)
            return true;
    return false;
}

int64_t NumberOf(const std::string& text)
{
    return IsDecimal(text) ? std::stoll(text) : -1;
}

// Unix form: permissions, links, owner, [group,] size, month, day, time or year, name. A link's
// " -> target" is no part of its name, and a link is never a folder.
bool SplitUnixLine(const std::string& line, const std::vector<Token>& tokens, FtpListingLine& out)
{
    if (tokens.size() < 6 || tokens[0].text.size() < 10 || std::strchr("-dlbcps", tokens[0].text[0]) == nullptr)
        return false;
    for (size_t m = 2; m + 3 < tokens.size(); ++m) {
        if (!IsMonthName(tokens[m].text) || !IsDecimal(tokens[m + 1].text))
            continue;
        const size_t timeEnd = tokens[m + 2].end;
        out.time = line.substr(tokens[m].start, timeEnd - tokens[m].start);
        out.size = NumberOf(tokens[m - 1].text);
        out.name = line.substr(std::min(line.size(), timeEnd + 1));
        out.isFolder = tokens[0].text[0] == 'd';
        if (tokens[0].text[0] == 'l') {
            size_t arrow = out.name.find(" -> ");
            if (arrow != std::string::npos)
                out.name.erase(arrow);
        }
        return !out.name.empty();
    }
    return false;
}

// MS-DOS form: MM-DD-YY, time with AM/PM, "<DIR>" or the size, name.
bool SplitDosLine(const std::string& line, const std::vector<Token>& tokens, FtpListingLine& out)
{
    if (tokens.size() < 4 || tokens[0].text.size() < 8 || tokens[0].text[2] != '-' || tokens[0].text[5] != '-')
        return false;
    out.time = tokens[0].text + " " + tokens[1].text;
    out.isFolder = strcasecmp(tokens[2].text.c_str(), "<DIR>") == 0;
    out.size = out.isFolder ? 0 : NumberOf(tokens[2].text);
    out.name = line.substr(std::min(line.size(), tokens[2].end + 1));
    size_t first = out.name.find_first_not_of(' ');
    out.name = first == std::string::npos ? std::string() : out.name.substr(first);
    return !out.name.empty() && (out.isFolder || out.size >= 0);
}

// Any other form with a "folder" word (some Mac servers): the line is handed on whole and the
// kit's listing makes sense of it.
bool SplitFolderWordLine(const std::vector<Token>& tokens, FtpListingLine& out)
{
    if (tokens.size() < 2 || tokens[1].text != "folder" || tokens[0].text.empty() || tokens[0].text[0] != 'd')
        return false;
    out.isFolder = true;
    out.size = 0;
    out.name = tokens.back().text;
    return true;
}

}  // namespace

// The line is split into its words once for all forms: a listing of a million lines costs a
// million splits, not three million.
bool SplitFtpListingLine(const std::string& line, FtpListingLine& out)
{
    const std::vector<Token> tokens = TokensOf(line);
    out = FtpListingLine();
    if (SplitUnixLine(line, tokens, out))
        return true;
    out = FtpListingLine();
    if (SplitDosLine(line, tokens, out))
        return true;
    out = FtpListingLine();
    return SplitFolderWordLine(tokens, out);
}

}  // namespace ipworks
