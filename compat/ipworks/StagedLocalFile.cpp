// Implements writing a downloaded body into a temporary sibling and renaming it into place, so a
// failed download never replaces or truncates the file that was there.
#include "StagedLocalFile.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace ipworks {

namespace {

constexpr int kNameAttempts = 100;

std::string RandomSuffix()
{
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static const char digits[] = "0123456789abcdef";
    std::string suffix;
    uint64_t bits = generator();
    for (int i = 0; i < 12; ++i, bits >>= 4)
        suffix += digits[bits & 15];
    return suffix;
}

std::string TemporarySiblingOf(const std::string& target)
{
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder + "." + name + ".~#~" + RandomSuffix();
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
    while (length > 0) {
        ssize_t written = write(fd_, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool StagedLocalFile::Commit()
{
    if (fd_ < 0)
        return false;
    bool closed = close(fd_) == 0;
    fd_ = -1;
    if (!closed || rename(temporary_.c_str(), target_.c_str()) != 0) {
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
        close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    temporary_.clear();
}

}  // namespace ipworks
