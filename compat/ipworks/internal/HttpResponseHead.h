// Reading an HTTP answer's head as libcurl hands it over line by line: the status line's parts,
// the kind of each header line, a header field's name and value, and the singleton headers' rule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ipworks {

// A status line's parts as the line gives them; `code` is 0 when the line names no status code.
struct StatusLineParts {
    std::string version;  // "1.1"; empty when the line gives none
    int code = 0;
    std::string reason;  // the text after the code, blanks trimmed
};

// Reads "HTTP/x.y code reason" with the protocol name in any letter case and the reason written
// with or without a blank before it; what the line does not give stays empty or 0.
StatusLineParts ReadStatusLine(const std::string& line);

// The status line the component reports: "HTTP/" version, code and reason, joined by blanks.
std::string StatusLineOf(const std::string& version, int code, const std::string& reason);

enum class HeaderLineKind {
    Status,        // "HTTP/..." begins an answer
    End,           // the empty line that ends the head
    Continuation,  // begins with a blank or tab: more of the field before
    Field,         // "name: value"
    Other,         // anything else, ignored
};

// The kind of one line of an answer's head, line end included.
HeaderLineKind KindOfHeaderLine(const std::string& line);

// Splits a field line at its first colon; the name and value without surrounding blanks.
void SplitHeaderField(const std::string& line, std::string& name, std::string& value);

// Text without leading and trailing blanks, tabs and line ends.
std::string TrimHeaderText(const std::string& text);

// The decimal length of a Content-Length value; -1 when it is no plain number.
int64_t ContentLengthOf(const std::string& value);

// Why an answer's singleton headers make it a protocol error, or empty when they do not: a
// Content-Range that came more than once, or Content-Length values that disagree.
std::string SingletonHeaderConflict(const std::vector<std::string>& contentLengths, size_t contentRangeCount);

}  // namespace ipworks
