// A table of FTP long-listing lines of the forms servers send and what each names.
#include "compat/ipworks/internal/FTPListingLine.h"

#include <gtest/gtest.h>

namespace {

using ipworks::FtpListingLine;
using ipworks::SplitFtpListingLine;

TEST(FTPListingLine, FormsServersSend)
{
    const struct {
        const char* line;
        bool names;
        const char* name;
        bool isFolder;
        int64_t size;
        const char* time;
    } rows[] = {
        {"-rw-r--r--   1 owner group   1024 Mar  5  2015 report one.txt", true, "report one.txt", false, 1024,
         "Mar  5  2015"},
        {"drwxr-xr-x   2 owner group   4096 Feb 29 10:00 Projects", true, "Projects", true, 4096, "Feb 29 10:00"},
        {"-rw-r--r--   1 owner   77 Jan  1 09:30 no-group.txt", true, "no-group.txt", false, 77, "Jan  1 09:30"},
        {"lrwxrwxrwx   1 u  g    9 Mar  5  2015 loop -> ../..", true, "loop", false, 9, "Mar  5  2015"},
        {"03-05-15  02:07PM       <DIR>          Projects", true, "Projects", true, 0, "03-05-15 02:07PM"},
        {"03-05-15  11:30AM                 1024 report one.txt", true, "report one.txt", false, 1024,
         "03-05-15 11:30AM"},
        {"drwxr-xr-x folder 0 Mar 5 Work", true, "Work", true, 0, ""},
        {"total 12", false, "", false, -1, ""},
        {"", false, "", false, -1, ""},
        {"-rw-r--r--   1 owner group   1024 Mar  5  2015", false, "", false, -1, ""},
        {"03-05-15  11:30AM   huge   name", false, "", false, -1, ""},
    };
    for (const auto& row : rows) {
        FtpListingLine split;
        ASSERT_EQ(SplitFtpListingLine(row.line, split), row.names) << row.line;
        if (!row.names)
            continue;
        EXPECT_EQ(split.name, row.name) << row.line;
        EXPECT_EQ(split.isFolder, row.isFolder) << row.line;
        EXPECT_EQ(split.size, row.size) << row.line;
        EXPECT_EQ(split.time, row.time) << row.line;
    }
}

}  // namespace
