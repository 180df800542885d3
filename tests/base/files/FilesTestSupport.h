#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ExceptionAssertions.h"
#include "compat/macos/FileVolumesCompat.h"
#include "base/files/GPathName.h"
#include "base/text/GString.h"
#include "tests/support/LibraryTest.h"
#include "tests/support/TempFolder.h"

namespace files_test {

using test_support::TempFolder;
using test_support::Utf8Of;

// Text as UTF-8 bytes kept in the UTF-8 encoding, the way texts arrive from the platform.
inline GString Utf8(const std::string& bytes)
{
    return test_support::Utf8Text(bytes);
}

// A path name from UTF-8 text.
inline GPathName Path(const std::string& text)
{
    return GPathName(Utf8(text));
}

// A started library: its start makes the encodings and the platform's normalisation, so that a
// conversion that normalises would show in the tests.
using FilesTest = test_support::LibraryTest;

// The volume table for the scope: the boot volume "HD" and the given volumes.
class InjectedVolumes {
public:
    explicit InjectedVolumes(std::vector<FSCompatVolume> more = {})
    {
        std::vector<FSCompatVolume> volumes{{"HD", "/"}};
        volumes.insert(volumes.end(), more.begin(), more.end());
        FSCompatSetVolumes(&volumes);
    }
    ~InjectedVolumes() { FSCompatSetVolumes(nullptr); }
    InjectedVolumes(const InjectedVolumes&) = delete;
    InjectedVolumes& operator=(const InjectedVolumes&) = delete;
};

// Works in another folder for the scope.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& path) : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(path);
    }
    ~WorkingFolder() { std::filesystem::current_path(previous_); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path previous_;
};

}  // namespace files_test
