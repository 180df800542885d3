#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "tests/support/ChildProcess.h"
#include "base/core/GBuffer.h"
#include "base/files/GPathName.h"
#include "tests/support/TempFolder.h"

namespace file_stream_test {

using test_support::Buf;
using test_support::ModeOf;
using test_support::ReadFile;
using test_support::RunInChild;
using test_support::Str;
using test_support::WriteFile;

// Another process that holds a file open through the library in a mode until destroyed.
class FileHolder {
public:
    FileHolder(const std::string& path, uint32_t mode);
    ~FileHolder();
    bool IsOpen() const { return open_; }

private:
    pid_t child_ = -1;
    int release_ = -1;  // closing it ends the child
    bool open_ = false;
};

// A started library with the encodings paths pass through, and a fresh folder of our own.
class FileTest : public test_support::TempFolderTest {
protected:
    static GPathName PathName(const std::string& path) { return GPathName(path.c_str()); }
};

}  // namespace file_stream_test
