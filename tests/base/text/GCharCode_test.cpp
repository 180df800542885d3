#include <gtest/gtest.h>

#include <vector>

#include "EncodingTestSupport.h"
#include "base/text/GCharCode.h"

using namespace encoding_test;

namespace {

std::vector<uint8_t> CellBytes(const GCharCode& code)
{
    return std::vector<uint8_t>(code.GetBytes(), code.GetBytes() + code.GetLength());
}

struct ValueCase {
    uint32_t value;
    int n;
    std::vector<uint8_t> bytes;
    uint32_t readBack;
};

TEST(GCharCode, SetValueStoresBigEndian)
{
    const ValueCase cases[] = {
        {0x20AC, 2, {0x20, 0xAC}, 0x20AC},
        {0x41, 1, {0x41}, 0x41},
        {0x1234, 1, {0x34}, 0x34},
        {0x123456, 3, {0x12, 0x34, 0x56}, 0x123456},
        {0xDEADBEEF, 4, {0xDE, 0xAD, 0xBE, 0xEF}, 0xDEADBEEF},
        {0x41, 0, {}, 0},
    };
    for (const ValueCase& c : cases) {
        GCharCode code;
        code.SetValue(c.value, c.n);
        EXPECT_EQ(CellBytes(code), c.bytes) << std::hex << c.value << " n=" << c.n;
        EXPECT_EQ(code.GetValue(), c.readBack);
    }
}

TEST(GCharCode, SetValueWithAnUnsupportedWidthLeavesTheCell)
{
    GCharCode code;
    code.SetUnit(0x20AC);
    code.SetValue(0x11223344, 5);
    code.SetValue(1, -1);
    EXPECT_EQ(CellBytes(code), (std::vector<uint8_t>{0x20, 0xAC}));
}

TEST(GCharCode, UTF16ViewsSwapOnThisHost)
{
    GCharCode code;
    code.SetValue(0x20AC, 2);
    GBuffer utf16;
    code.ToUTF16(utf16);
    EXPECT_EQ(BytesOf(utf16), (std::vector<uint8_t>{0xAC, 0x20}));
    EXPECT_EQ(UnitsOf(utf16), (std::vector<uint16_t>{0x20AC}));

    GCharCode back;
    back.SetFromUTF16(Units({0x20AC, 0x0041}));
    EXPECT_EQ(CellBytes(back), (std::vector<uint8_t>{0x20, 0xAC, 0x00, 0x41}));

    GBuffer raw;
    back.CopyTo(raw);
    EXPECT_EQ(BytesOf(raw), CellBytes(back));
}

TEST(GCharCode, LongCellsCopyCompareAndShrink)
{
    std::vector<uint8_t> bytes(40);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i + 1);
    GCharCode longCell;
    longCell.SetBytes(bytes.data(), int(bytes.size()));
    GCharCode copy(longCell);
    EXPECT_EQ(copy, longCell);
    EXPECT_EQ(CellBytes(copy), bytes);
    EXPECT_EQ(copy.GetValue(), 0u);  // longer than four bytes

    GCharCode different;
    bytes.back() = 0;
    different.SetBytes(bytes.data(), int(bytes.size()));
    EXPECT_NE(different, longCell);

    // Its own bytes, and assignments that change between inline and pool storage.
    copy.SetBytes(copy.GetBytes() + 1, 20);
    EXPECT_EQ(CellBytes(copy), std::vector<uint8_t>(bytes.begin() + 1, bytes.begin() + 21));
    copy = copy;
    copy.SetByte(0x141);
    EXPECT_EQ(CellBytes(copy), (std::vector<uint8_t>{0x41}));
    copy = longCell;
    EXPECT_EQ(copy, longCell);
    copy.Clear();
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(copy, GCharCode());
}

TEST(GCharCode, BytesBeyondTheLengthByteEmptyTheCell)
{
    std::vector<uint8_t> bytes(256, 0x41);
    GCharCode code;
    code.SetBytes(bytes.data(), 255);
    EXPECT_EQ(code.GetLength(), 255);
    code.SetBytes(bytes.data(), 256);
    EXPECT_TRUE(code.IsEmpty());
}

}  // namespace
