#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "FilesTestSupport.h"
#include "GDateTime.h"
#include "GException.h"
#include "GPathName.h"

namespace mac_files_test {

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

inline mode_t ModeOf(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

inline std::string Attribute(const std::string& path, const char* name)
{
    char buffer[70000];
    const ssize_t length = lgetxattr(path.c_str(), name, buffer, sizeof buffer);
    return length < 0 ? std::string() : std::string(buffer, size_t(length));
}

inline void SetAttribute(const std::string& path, const char* name, const std::string& value)
{
    ASSERT_EQ(lsetxattr(path.c_str(), name, value.data(), value.size(), 0), 0) << path << " " << name;
}

inline std::string LinkText(const std::string& path)
{
    char buffer[4096];
    const ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
    return length < 0 ? std::string() : std::string(buffer, size_t(length));
}

inline GDateTime UtcDate(int32_t day, int32_t month, int32_t year, int32_t hour, int32_t minute, int32_t second)
{
    GDateTime date;
    date.Set(day, month, year, hour, minute, second, true);
    return date;
}

// The code of the library exception the call throws; 0 when it throws none, -1 for anything else.
inline int32_t CodeOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const GException& exception) {
        return exception.GetCode();
    } catch (...) {
        return -1;
    }
    return 0;
}

// Runs the call in a child that has given up root (user and group 65534); the child's exit status
// is the exception code modulo 256 (0 when nothing was thrown).
inline int RunAsNobody(const std::function<int32_t()>& call)
{
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(250);
        _exit(int(call() & 0xFF));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// The library started, a fresh folder, and umask 022 so that filtered modes are predictable.
class MacFileLayerTest : public files_test::FilesTest {
protected:
    void SetUp() override { previousMask_ = umask(022); }
    void TearDown() override { umask(previousMask_); }

    std::string Native(const std::string& relative) const { return folder_ / relative; }
    GPathName Path(const std::string& relative) const { return GPathName(files_test::Utf8(Native(relative))); }

    files_test::TempFolder folder_;

private:
    mode_t previousMask_ = 022;
};

}  // namespace mac_files_test
