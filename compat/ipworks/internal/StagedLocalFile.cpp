// Implements writing a downloaded body into a temporary sibling and renaming it into place, so a
// failed download never replaces or truncates the file that was there.
#include "compat/ipworks/internal/StagedLocalFile.h"

#include "compat/posix/PosixIO.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace ipworks {

namespace {

constexpr int kNameAttempts = 100;
constexpr size_t kNameTagLength = 12;

std::string TemporarySiblingOf(const std::string& target)
{
    // A bare name lies in the current folder, not at the root.
    std::string folder = target.find('/') == std::string::npos ? "." : PosixIO::ParentOf(target);
    std::string hidden = "." + PosixIO::BaseNameOf(target) + ".~#~";
    return PosixIO::JoinPath(folder, PosixIO::RandomHiddenName(hidden, kNameTagLength));
}

}  // namespace

StagedLocalFile::~StagedLocalFile()
{
    Discard();
}

bool StagedLocalFile::Open(const std::string& target)
{
    Discard();
    if (target.empty())
        return false;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string temporary = TemporarySiblingOf(target);
        // Mode 0666 filtered by the umask, as for any new file; exclusive so no one else's file
        // is ever written.
        int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            fd_ = fd;
            target_ = target;
            temporary_ = temporary;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool StagedLocalFile::Write(const char* data, size_t length)
{
    return PosixIO::WriteAll(fd_, data, length) == 0;
}

bool StagedLocalFile::Commit(bool replace)
{
    if (fd_ < 0)
        return false;
    bool closed = PosixIO::CloseDescriptor(fd_) == 0;
    fd_ = -1;
    // A hard link never replaces an existing name; the temporary name goes afterwards.
    bool placed = closed && (replace ? rename(temporary_.c_str(), target_.c_str()) == 0
                                     : link(temporary_.c_str(), target_.c_str()) == 0);
    if (!replace)
        unlink(temporary_.c_str());
    if (!placed) {
        unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    temporary_.clear();
    return true;
}

void StagedLocalFile::Discard()
{
    if (fd_ >= 0)
        PosixIO::CloseDescriptor(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    temporary_.clear();
}

}  // namespace ipworks
