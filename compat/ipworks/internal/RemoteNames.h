// The rule the file-transfer and directory components keep for every name or argument they send
// to their server: it goes whole or not at all.
#pragma once

#include <string>

namespace ipworks {

// False for a text holding CR or LF, which would end an FTP command early and start another, or
// NUL, which would reach the server cut short.
inline bool IsWholeRemoteName(const std::string& text)
{
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

}  // namespace ipworks
