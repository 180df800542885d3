// Tests of reading HTTP status lines.
#include <gtest/gtest.h>

#include <clocale>

#include "network/http/internal/GNHTTPStatusLine.h"
#include "tests/network/support/NetworkTestSupport.h"

using namespace network_test;

TEST_F(KitTest, StatusLinesAreReadWithoutTheLocale)
{
    // A locale with a decimal comma must not change how "1.1" reads.
    const char* comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const struct {
        const char* line;
        bool ok;
        const char* version;
        int32_t code;
        const char* reason;
    } kLines[] = {
        {"HTTP/1.1 200 OK", true, "1.1", 200, "OK"},
        {"HTTP/1.0 500 Internal Server Error", true, "1", 500, "Internal Server Error"},
        {"HTTP/2 404 Not Found", true, "2", 404, "Not Found"},
        {"HTTP/1.1 204", true, "1.1", 204, ""},  // an empty reason is accepted
        {"HTTP/1.1 204 ", true, "1.1", 204, ""},
        {"HTTP/1.10 100 Continue", true, "1.1", 100, "Continue"},
        {"HTTP/1.1 301 Moved*Permanently", true, "1.1", 301, "Moved"},
        {"HTTP/0.9 200 OK", false, "", 0, ""},
        {"HTTP/1.1 600 Too High", false, "", 0, ""},
        {"HTTP/1.1 99 Too Low", false, "", 0, ""},
        {"HTTP/1.1 2000 OK", false, "", 0, ""},
        {"HTTP/1,1 200 OK", false, "", 0, ""},
        {"HTTP/1.1200 OK", false, "", 0, ""},
        {"HTTP/ 200 OK", false, "", 0, ""},
        {"http/1.1 200 OK", false, "", 0, ""},
        {"", false, "", 0, ""},
    };
    for (const auto& row : kLines) {
        GString version("unchanged");
        int32_t code = -7;
        GString reason("unchanged");
        EXPECT_EQ(GNParseStatusLine(GBuffer(row.line), version, code, reason), row.ok) << row.line;
        if (row.ok) {
            EXPECT_EQ(Utf8Of(version), row.version) << row.line;
            EXPECT_EQ(code, row.code) << row.line;
            EXPECT_EQ(Utf8Of(reason), row.reason) << row.line;
        } else {
            EXPECT_EQ(Utf8Of(version), "unchanged") << row.line;
            EXPECT_EQ(code, -7) << row.line;
        }
    }
    // A reason longer than 255 bytes is cut, never overflowing.
    GString version, reason;
    int32_t code = 0;
    ASSERT_TRUE(GNParseStatusLine(GBuffer(("HTTP/1.1 200 " + std::string(1000, 'r')).c_str()), version, code, reason));
    EXPECT_EQ(Utf8Of(reason), std::string(255, 'r'));
    if (comma)
        std::setlocale(LC_NUMERIC, "C");
}
