// Table tests of the HTTP component's URL and request-header helpers.
#include "compat/ipworks/internal/HttpUrl.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpUrl, EncodingWritesOnlyWhatAURLMayNotHold)
{
    EXPECT_EQ(ipworks::EncodeURL("http://h/a b?q=<x>&r=%41"), "http://h/a%20b?q=%3Cx%3E&r=%41");
    EXPECT_EQ(ipworks::EncodeURL("/\r\n\x7f\xc3\xa9"), "/%0D%0A%7F%C3%A9");
}

TEST(HttpUrl, URLsResolveAgainstTheirBaseAndOnlyWebSchemesCount)
{
    const struct {
        const char* base;
        const char* url;
        const char* resolved;
        const char* port;
    } kCases[] = {
        {"", "http://host:8080/a", "http://host:8080/a", "8080"},
        {"", "https://host/a", "https://host/a", "443"},
        {"http://host/dir/page", "other", "http://host/dir/other", "80"},
        {"http://host/dir/page", "/root?x=1", "http://host/root?x=1", "80"},
        {"http://host/", "ftp://host/file", "", ""},
        {"", "file:///etc/passwd", "", ""},
        {"", "not a url", "", ""},
    };
    for (const auto& c : kCases) {
        ipworks::Origin origin;
        EXPECT_EQ(ipworks::ResolveURL(c.base, c.url, &origin), c.resolved) << c.url;
        EXPECT_EQ(origin.port, c.port) << c.url;
    }
    ipworks::Origin first;
    ipworks::Origin second;
    ipworks::ResolveURL("", "http://host/a", &first);
    ipworks::ResolveURL("", "http://host:80/b", &second);
    EXPECT_TRUE(first == second);
}

TEST(HttpUrl, RangesAndHeaderLines)
{
    for (const char* range : {"0-", "400-", "0-99"})
        EXPECT_TRUE(ipworks::IsValidRange(range)) << range;
    for (const char* range : {"", "-", "-5", "4", "a-", "1-2-3", "1- 2"})
        EXPECT_FALSE(ipworks::IsValidRange(range)) << range;
    EXPECT_EQ(ipworks::HeaderLines(" X-A: 1\r\n\r\nX-B: 2\nX-C: 3 "),
              (std::vector<std::string>{"X-A: 1", "X-B: 2", "X-C: 3"}));
    // The name is the text before the colon, blanks and tabs trimmed, in any letter case.
    for (const char* line : {"cookie: a=b", "Proxy-Authorization: Basic x", "Authorization : Bearer x", "Cookie\t: s=1",
                             "PROXY-AUTHORIZATION \t : x", "authorization:"})
        EXPECT_TRUE(ipworks::IsCredentialHeader(line)) << line;
    for (const char* line : {"X-Cookie: a=b", "Cookies: a=b", "Authorization", "Authorization; x", "X-A: Cookie: 1"})
        EXPECT_FALSE(ipworks::IsCredentialHeader(line)) << line;
    // A URL that holds NUL would be read cut: it is no URL.
    EXPECT_EQ(ipworks::ResolveURL("", std::string("http://host/a\0.evil/b", 21), nullptr), "");
    EXPECT_EQ(ipworks::ResolveURL(std::string("http://host/a\0b", 15), "c", nullptr), "");
}

}  // namespace
