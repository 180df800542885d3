#pragma once

// The changes a writer makes to a source moved across file systems between its copy and its
// removal, one table for the moves of the file handler and of the platform stand-in: each change
// must survive in the source.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace source_changes {

struct SourceChange {
    const char* name;
    bool folder;
    std::function<void(const std::string& source)> change;  // none: nothing changes
    const char* stayed;  // below the source ("" the source itself); none: the move succeeds
};

inline void putOldTimes(const std::string& path)
{
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0) << path;
}

// A file "data", or a folder holding "a" and "sub/f"; beside a folder, "<source>-older" holding an
// older "f" that is never copied.
inline void makeSource(const std::string& source, bool folder)
{
    if (!folder) {
        test_support::WriteFile(source, "data");
        putOldTimes(source);
        return;
    }
    ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
    test_support::WriteFile(source + "/a", "a");
    ASSERT_EQ(mkdir((source + "/sub").c_str(), 0755), 0);
    test_support::WriteFile(source + "/sub/f", "new f");
    ASSERT_EQ(mkdir((source + "-older").c_str(), 0755), 0);
    test_support::WriteFile(source + "-older/f", "old f");
    putOldTimes(source + "-older/f");
}

inline std::vector<SourceChange> sourceChanges()
{
    return {
        {"a file appended to", false, [](const std::string& source) { std::ofstream(source, std::ios::app) << "+"; },
         ""},
        {"a file rewritten to the same size, its times put back", false,
         [](const std::string& source) {
             test_support::WriteFile(source, "DATA");
             putOldTimes(source);
         },
         ""},
        {"a file added to a folder", true,
         [](const std::string& source) { test_support::WriteFile(source + "/sub/new", "new"); }, "sub/new"},
        {"a subfolder swapped by two renames for one with older files of the same names", true,
         [](const std::string& source) {
             ASSERT_EQ(std::rename((source + "/sub").c_str(), (source + "-away").c_str()), 0);
             ASSERT_EQ(std::rename((source + "-older").c_str(), (source + "/sub").c_str()), 0);
         },
         "sub/f"},
        {"nothing changed", true, nullptr, nullptr},
    };
}

inline std::string stayedPath(const std::string& source, const SourceChange& change)
{
    return *change.stayed ? source + "/" + change.stayed : source;
}

// After a folder's move failed: what went is in the copy, which stays; only the change is left in
// the source; what was swapped out is where it was put.
inline void expectFolderKept(const std::string& source, const std::string& target, const SourceChange& change,
                             const std::function<std::set<std::string>(const std::string&)>& namesIn)
{
    EXPECT_EQ(test_support::ReadFile(target + "/a"), "a");
    EXPECT_EQ(test_support::ReadFile(target + "/sub/f"), "new f");
    EXPECT_EQ(namesIn(source), std::set<std::string>{"sub"});
    EXPECT_EQ(namesIn(source + "/sub"), std::set<std::string>{change.stayed + 4});
    struct stat status;
    if (lstat((source + "-away").c_str(), &status) == 0) {
        EXPECT_EQ(test_support::ReadFile(source + "-away/f"), "new f");
    }
}

}  // namespace source_changes
