// The check that keeps a caller's value from adding request or message header lines of its own.
#pragma once

#include <string>

namespace ipworks {

enum class LineFolding {
    Refused,  // HTTP: a value is one line
    Allowed,  // mail: CR LF followed by a blank or tab continues the value
};

// True when the value holds no NUL and no line end, apart from folded line ends where allowed.
bool IsSafeHeaderValue(const std::string& value, LineFolding folding);

// True when the text of extra header lines (separated by CR LF or LF) holds no NUL and no CR
// that does not end a line.
bool AreSafeHeaderLines(const std::string& text);

}  // namespace ipworks
