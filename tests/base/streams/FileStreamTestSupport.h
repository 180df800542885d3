#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "GBuffer.h"
#include "GPathName.h"

namespace file_stream_test {

std::string Str(const GBuffer& bytes);
GBuffer Buf(const std::string& bytes);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
uint32_t ModeOf(const std::string& path);  // permission bits

// Runs body in a forked child and returns its exit status (body's result; 99 when it throws).
int InChild(const std::function<int()>& body);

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
class FileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    static GPathName PathName(const std::string& path) { return GPathName(path.c_str()); }

    std::string folder_;

private:
    static inline bool ownEncodings_ = false;
};

}  // namespace file_stream_test
