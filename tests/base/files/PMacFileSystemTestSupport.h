#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/ExceptionAssertions.h"
#include "FilesTestSupport.h"
#include "base/messages/GDateTime.h"
#include "base/messages/GException.h"
#include "base/files/GPathName.h"

namespace mac_files_test {

using test_support::Exists;
using test_support::ReadFile;
using test_support::RunAsNobody;
using test_support::ThrownCode;
using test_support::WriteFile;

// The permission bits of the item itself, not of what a link names; 0 when nothing is there.
inline mode_t ItemModeOf(const std::string& path)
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
