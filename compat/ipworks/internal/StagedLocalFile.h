// A local file written through a hidden temporary sibling that replaces it only when complete.
#pragma once

#include <string>

namespace ipworks {

class StagedLocalFile {
public:
    StagedLocalFile() = default;
    ~StagedLocalFile();
    StagedLocalFile(const StagedLocalFile&) = delete;
    StagedLocalFile& operator=(const StagedLocalFile&) = delete;

    // Creates the temporary sibling of `target`; false when it cannot be made.
    bool Open(const std::string& target);
    bool IsOpen() const { return fd_ >= 0; }
    bool Write(const char* data, size_t length);
    // Moves the finished temporary onto the target; false when that fails. With `replace` false an
    // existing target is left alone and the commit fails.
    bool Commit(bool replace = true);
    // Removes the temporary, leaving the target as it was.
    void Discard();

private:
    int fd_ = -1;
    std::string target_;
    std::string temporary_;
};

}  // namespace ipworks
