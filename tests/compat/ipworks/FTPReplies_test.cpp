// Tables of the FTP reply readers: reply codes, the folder of a 257 reply and the sizes a server
// states in a 213 or a preliminary reply.
#include "compat/ipworks/internal/FTPReplies.h"

#include <gtest/gtest.h>

namespace {

using namespace ipworks;

TEST(FTPReplies, ReplyCodesAndFolders)
{
    const struct {
        const char* line;
        int code;
    } codes[] = {
        {"226 ok", 226}, {"150-more follows", 150}, {"220", 220}, {"22", 0}, {"2a0 x", 0}, {"226x", 0}, {"", 0},
        {" 226 ok", 0}};
    for (const auto& row : codes)
        EXPECT_EQ(FtpReplyCodeOf(row.line), row.code) << row.line;

    const struct {
        const char* line;
        const char* folder;
    } folders[] = {{"257 \"/a b\" is the current folder", "/a b"},
                   {"257 \"/say \"\"hi\"\"\" created", "/say \"hi\""},
                   {"257 /no/quotes", ""},
                   {"257 \"/never closed", ""}};
    for (const auto& row : folders)
        EXPECT_EQ(FtpQuotedFolderOf(row.line), row.folder) << row.line;
    EXPECT_EQ(WithoutLineEnd("226 ok\r\n"), "226 ok");
}

TEST(FTPReplies, StatedSizes)
{
    const struct {
        const char* line;
        int64_t size;
    } sizes[] = {{"213 51200", 51200},
                 {"213 51200  ", 51200},
                 {"213 0", 0},
                 {"550 no", -1},
                 {"213 9223372036854775807", INT64_MAX},
                 {"213 -1", kFtpSizeUnreadable},
                 {"213 ", kFtpSizeUnreadable},
                 {"213", kFtpSizeUnreadable},
                 {"213 12x", kFtpSizeUnreadable},
                 {"213 5 6", kFtpSizeUnreadable},
                 {"213 9223372036854775808", kFtpSizeUnreadable},
                 {"213 99999999999999999999", kFtpSizeUnreadable}};
    for (const auto& row : sizes)
        EXPECT_EQ(FtpSizeOfReply(row.line), row.size) << row.line;

    const struct {
        const char* line;
        int64_t bytes;
    } announced[] = {
        {"150 Opening BINARY mode data connection for f.bin (1234 bytes).", 1234},
        {"150 Opening data connection (1234 BYTES)", 1234},
        {"125 Data connection already open (7 bytes)", 7},
        {"150 File status okay. About to open data connection.", -1},
        {"150 Opening (x bytes)", -1},
        {"150 Opening (5 lines)", -1},
        {"150 Opening (-5 bytes)", -1},
        {"226 Transfer complete (5 bytes)", -1},
    };
    for (const auto& row : announced)
        EXPECT_EQ(FtpBytesOfPreliminaryReply(row.line), row.bytes) << row.line;
}

}  // namespace
