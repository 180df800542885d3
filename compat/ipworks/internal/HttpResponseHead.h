// Reading an HTTP answer's head as libcurl hands it over line by line: the status line's parts,
// the kind of each header line, a header field's name and value, the singleton headers' rule, and
// which final answers are the whole of what a request asked for.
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

// The decimal length a Content-Length value states. A comma list is the field repeated: its
// members must be plain decimal numbers that agree. -1 otherwise.
int64_t ContentLengthOf(const std::string& value);

// Why an answer's singleton headers make it a protocol error, or empty when they do not: a
// Content-Range that came more than once, or Content-Length values (the members of comma lists
// among them) that disagree or are no plain decimal numbers.
std::string SingletonHeaderConflict(const std::vector<std::string>& contentLengths, size_t contentRangeCount);

// The complete length a Content-Range of the whole representation states ("bytes 0-3/4" gives 4);
// -1 for any other range.
int64_t WholeRangeLength(const std::string& contentRange);

// Whether a final answer is the whole of what the request asked for, and so may become the answer
// the caller takes (the local file, a download's success). For a GET, and for any method whose
// answer goes into a local file: a 2xx that carries a whole representation, or a 206 to a range
// the request asked for, or one whose Content-Range is the whole representation. For other
// methods into memory, whose answer reports an action: any 2xx.
bool IsWholeAnswer(const std::string& verb, bool intoLocalFile, int status, bool rangeAsked,
                   const std::string& contentRange);

}  // namespace ipworks
