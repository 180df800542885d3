// Tests of the HTTP client's table from component results to network message ids.
#include <gtest/gtest.h>

#include "network/http/internal/GNHTTPErrorMap.h"
#include "tests/network/support/NetworkTestSupport.h"

using namespace network_test;

TEST(GNHTTPErrorMap, MapsEveryListedResultAndNothingElse)
{
    const struct {
        int32_t result;
        int32_t id;
    } kRows[] = {
        {100, 10111118},
        {107, 10111122},
        {1119, 10111122},
        {135, 10111062},
        {10035, 10111062},
        {150, 10111145},  // a malformed reply
        {151, 10111145},
        {155, 10111117},
        {201, 10111010},
        {10036, 10111063},
        {10061, 10111088},
        {10071, 10111098},
        {11001, 10111101},
        {11004, 10111104},
        {10093, 10111100},
        {305, 10111204},  // the local file changed while the download ran
        {306, 10111205},  // its attributes could not be kept
        // Unlisted results, also next to listed ones.
        {0, 10111001},
        {103, 10111001},
        {10072, 10111001},
        {11005, 10111001},
        {-1, 10111001},
        {270, 10111001},
    };
    for (const auto& row : kRows)
        EXPECT_EQ(GNHTTPMessageIdForResult(row.result, false), row.id) << row.result;
    EXPECT_EQ(GNHTTPMessageIdForResult(301, false), 10111010);
    EXPECT_EQ(GNHTTPMessageIdForResult(301, true), 10111016);
    // The table holds 83 results: the 80 of the component's documented codes, the malformed reply and
    // the download's two local-file outcomes.
    int32_t listed = 0;
    for (int32_t result = 1; result < 12000; ++result)
        listed += GNHTTPMessageIdForResult(result, false) != 10111001 ? 1 : 0;
    EXPECT_EQ(listed, 83);
}

TEST_F(KitTest, BracketedCodesAreTakenFromErrorTexts)
{
    const struct {
        const char* text;
        int32_t code;
    } kTexts[] = {
        {"[10061] Connection refused", 10061},
        {"failed [151] status", 151},
        {"no code", 0},
        {"[abc]", 0},
        {"[12", 0},
        {"] [7]", 7},
        {"", 0},
        {"[99999999999]", INT32_MAX},
    };
    for (const auto& row : kTexts)
        EXPECT_EQ(GNBracketedErrorCode(GString(row.text)), row.code) << row.text;
}
