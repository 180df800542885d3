// Tests of the FTP connection's map from component results, reply codes and phases to messages.
#include <gtest/gtest.h>

#include "network/transfer/internal/GNFtpErrorMap.h"

TEST(GNFtpErrorMap, ServerRepliesByTheirCode)
{
    const struct {
        const char* text;
        bool passive;
        int32_t id;
    } kRows[] = {
        {"FTP protocol error: 550 No such file", false, 10111027},
        {"450 Busy", false, 10111027},
        {"FTP protocol error: 530 Login incorrect.", false, 10111026},
        {"425 Can't open data connection", true, 10111174},
        {"425 Can't open data connection", false, 10111110},
        {"FTP protocol error: 554 bad REST", false, 10111203},
        {"553 Could not create file", false, 10111052},
        {"502 Not implemented", false, 10111031},
        {"500 Unknown command", false, 10111031},
        {"421 Timeout", false, 10111110},
        {"", false, 10111110},
        {nullptr, true, 10111110},
        {"55", false, 10111110},
    };
    for (const auto& row : kRows)
        EXPECT_EQ(GNFtpMessageIdForResult(141, kFtpPhaseCommand, false, row.passive, row.text), row.id)
            << (row.text ? row.text : "(null)");
}

TEST(GNFtpErrorMap, ResultsByTableThenByPhase)
{
    const struct {
        int32_t result;
        int32_t phase;
        int32_t id;
    } kRows[] = {
        {10054, 0, 10111081},
        {11001, 0, 10111101},
        {10091, 0, 10111001},
        {105, 0, 10111001},
        {1117, 0, 10111131},
        {148, 5, 10111190},
        {149, 0, 10111041},
        {301, 4, 10111135},
        {10036, 0, 10111063},
        {10071, 0, 10111098},
        {11004, 1, 10111104},
        {302, 0, 10111023},
        {305, 5, 10111204},
        {306, 5, 10111205},
        // Results without an entry, by phase; unknown phases count as phase 0.
        {999, 1, 10111004},
        {999, 2, 10111026},
        {999, 3, 10111057},
        {999, 4, 10111035},
        {999, 5, 10111006},
        {999, 0, 10111001},
        {999, 9, 10111001},
        {999, -3, 10111001},
    };
    for (const auto& row : kRows)
        EXPECT_EQ(GNFtpMessageIdForResult(row.result, row.phase, false, false, ""), row.id) << row.result;
    // 87 results have an entry of their own (141 aside), the listing cap and the download's two
    // local-file outcomes among them.
    int32_t listed = 0;
    for (int32_t result = 1; result < 12000; ++result)
        listed += result != 141 && GNFtpMessageIdForResult(result, 0, false, false, "") != 10111001 ? 1 : 0;
    EXPECT_EQ(listed, 87 - 2);  // 105 and 10091 map to the phase-0 message itself
}

TEST(GNFtpErrorMap, AbortWinsOverEverything)
{
    for (int32_t result : {0, 141, 10054, 999})
        EXPECT_EQ(GNFtpMessageIdForResult(result, kFtpPhaseUpload, true, true, "550 x"), 10111172);
}
