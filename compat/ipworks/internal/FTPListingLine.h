// Splitting one line of an FTP long listing into the entry it names, for the forms servers send:
// Unix, MS-DOS and the "folder" word of some Mac servers.
#pragma once

#include <cstdint>
#include <string>

namespace ipworks {

struct FtpListingLine {
    std::string name;
    bool isFolder = false;
    int64_t size = -1;  // -1 when the line states none
    std::string time;   // the line's date and time text, as it stands
};

// False for lines that name no entry ("total 12", an empty line, an unknown form).
bool SplitFtpListingLine(const std::string& line, FtpListingLine& out);

}  // namespace ipworks
