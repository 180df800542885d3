#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LibraryTest.h"

namespace test_support {

// A fresh folder below /tmp, made exclusively (its real path), removed with everything in it.
class TempFolder {
public:
    explicit TempFolder(const char* tag = "test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
};

// Whole files as bytes, for setting up and checking what the library wrote. A written file has
// exactly the given mode.
std::string ReadFile(const std::string& path);  // empty when it cannot be read
void WriteFile(const std::string& path, const std::string& bytes, mode_t mode = 0644);
bool Exists(const std::string& path);      // also for a dangling link
uint32_t ModeOf(const std::string& path);  // permission bits; 0xFFFFFFFF when nothing is there
// The names in a folder, sorted; hidden ones only when asked. Empty when it cannot be read.
std::vector<std::string> EntriesOf(const std::string& path, bool hiddenToo = false);

// A started library and a fresh folder for each test.
class TempFolderTest : public LibraryTest {
protected:
    std::string Path(const std::string& name) const { return folder_ / name; }

    TempFolder folder_;
};

}  // namespace test_support
