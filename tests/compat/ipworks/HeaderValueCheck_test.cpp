// Table tests of the header value check that HTTP requests and mail messages share.
#include "compat/ipworks/internal/HeaderValueCheck.h"

#include <gtest/gtest.h>

namespace {

using ipworks::LineFolding;

TEST(HeaderValueCheck, LineEndsAndNulAreRefusedAndMailMayFold)
{
    const struct {
        std::string value;
        bool http;
        bool mail;
    } kCases[] = {
        {"text/plain; charset=utf-8", true, true},
        {"", true, true},
        {"a\r\nX-Injected: 1", false, false},
        {"a\nX-Injected: 1", false, false},
        {"a\rX-Injected: 1", false, false},
        {std::string("a\0b", 3), false, false},
        {"long\r\n folded", false, true},
        {"long\r\n\tfolded", false, true},
        {"ends\r\n", false, false},
        {"ends\r\n ", false, true},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(ipworks::IsSafeHeaderValue(c.value, LineFolding::Refused), c.http) << c.value;
        EXPECT_EQ(ipworks::IsSafeHeaderValue(c.value, LineFolding::Allowed), c.mail) << c.value;
    }
}

TEST(HeaderValueCheck, ExtraHeaderLinesMaySeparateByLineEndsOnly)
{
    EXPECT_TRUE(ipworks::AreSafeHeaderLines("X-A: 1\r\nX-B: 2\nX-C: 3\r\n"));
    EXPECT_FALSE(ipworks::AreSafeHeaderLines("X-A: 1\rX-B: 2"));
    EXPECT_FALSE(ipworks::AreSafeHeaderLines("X-A: 1\r"));
    EXPECT_FALSE(ipworks::AreSafeHeaderLines(std::string("X-A: 1\0X-B: 2", 13)));
}

}  // namespace
