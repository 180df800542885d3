// Tables of the bounds both file-transfer components keep: a download's byte count against the size
// its server stated, and a listing's caps.
#include "compat/ipworks/IPWorksCommon.h"
#include "compat/ipworks/internal/ListingCap.h"
#include "compat/ipworks/internal/StatedSize.h"

#include <gtest/gtest.h>

namespace {

using namespace ipworks;

TEST(TransferBounds, ReceivedBytesMustBeTheStatedSize)
{
    const struct {
        int64_t stated;
        int64_t received;
        int result;
    } rows[] = {{kSizeNotStated, 51200, 0},
                {0, 0, 0},
                {51200, 51200, 0},
                {102400, 51200, IPWORKS_ERR_TRANSFER},
                {10, 1000000, IPWORKS_ERR_TRANSFER},
                {0, 1, IPWORKS_ERR_TRANSFER}};
    for (const auto& row : rows) {
        std::string why;
        EXPECT_EQ(CheckReceivedSize(row.stated, row.received, why), row.result) << row.stated << " " << row.received;
        EXPECT_EQ(why.empty(), row.result == 0);
    }
}

TEST(TransferBounds, ListingsStopPastTheirCaps)
{
    ListingCap entries;
    for (size_t i = 0; i < kMaxListingEntries; ++i)
        entries.AddEntry();
    EXPECT_FALSE(entries.Exceeded());
    entries.AddEntry();
    EXPECT_TRUE(entries.Exceeded());

    ListingCap bytes;
    bytes.AddBytes(kMaxListingBytes);
    EXPECT_FALSE(bytes.Exceeded());
    bytes.AddBytes(1);
    EXPECT_TRUE(bytes.Exceeded());
}

}  // namespace
