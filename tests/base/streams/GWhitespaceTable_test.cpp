#include <gtest/gtest.h>

#include <string>

#include "base/streams/GWhitespaceTable.h"

namespace {

std::string Bytes(const GTable<char>& table)
{
    return std::string(table.begin(), table.end());
}

TEST(GWhitespaceTableTest, StartFillsAndStopEmpties)
{
    const std::string expected("\x09\x08\x0B\x0D\x0A\x00\x20", 7);
    EXPECT_TRUE(GWhitespaceTableInit());
    EXPECT_EQ(Bytes(GGetWhitespaceTable()), expected);
    GWhitespaceTableExit();
    EXPECT_TRUE(GGetWhitespaceTable().IsEmpty());
    EXPECT_TRUE(GWhitespaceTableInit());  // a second start fills it anew
    EXPECT_TRUE(GWhitespaceTableInit());
    EXPECT_EQ(Bytes(GGetWhitespaceTable()), expected);
    GWhitespaceTableExit();
}

}  // namespace
