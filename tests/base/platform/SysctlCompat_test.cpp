#include "compat/macos/SysctlCompat.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

TEST(SysctlCompat, CopiesWhatFitsAndReportsTheRest)
{
    size_t size = 0;
    ASSERT_EQ(sysctlbyname("kern.version", nullptr, &size, nullptr, 0), 0);
    std::string full(size, 'x');
    ASSERT_EQ(sysctlbyname("kern.version", full.data(), &size, nullptr, 0), 0);
    EXPECT_EQ(full.size(), size);
    EXPECT_EQ(full.back(), '\0');
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_NE(full.find(names.release), std::string::npos);

    // A text is cut to the room given.
    char cut[6] = "#####";
    size = 4;
    EXPECT_EQ(sysctlbyname("kern.version", cut, &size, nullptr, 0), -1);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(std::string(cut, 5), full.substr(0, 4) + "#");

    // A number is copied whole or not at all.
    int64_t memory = 7;
    size = 4;
    EXPECT_EQ(sysctlbyname("hw.memsize", &memory, &size, nullptr, 0), -1);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(memory, 7);
    size = sizeof memory;
    EXPECT_EQ(sysctlbyname("hw.memsize", &memory, &size, nullptr, 0), 0);
    EXPECT_GT(memory, 0);

    int32_t count = 0;
    size = sizeof count;
    EXPECT_EQ(sysctlbyname("hw.ncpu.unknown", &count, &size, nullptr, 0), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(sysctlbyname("hw.logicalcpu", nullptr, nullptr, &count, sizeof count), -1);
    EXPECT_EQ(errno, EPERM);
}

}  // namespace
