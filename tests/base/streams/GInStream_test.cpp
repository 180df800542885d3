#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/core/GBuffer.h"
#include "base/streams/GInStream.h"
#include "base/streams/GOutStream.h"

namespace {

// `size` zero bytes served at most `most` at a time; records what each read asked for.
class CountingInStream : public GInStream {
public:
    CountingInStream(int64_t size, int32_t most) : size_(size), most_(most) {}
    GInStream* Clone() override { return new CountingInStream(*this); }
    int32_t Read(GBuffer& out, int32_t n) override
    {
        asked.push_back(n);
        const int32_t count = int32_t(std::min<int64_t>({n, most_, size_ - position_}));
        out.SetLength(0);
        if (count <= 0)
            return -1;
        out.Reserve(count);
        out.SetLength(count);
        position_ += count;
        return count;
    }
    void Reset() override { position_ = 0; }

    std::vector<int32_t> asked;

private:
    int64_t size_;
    int32_t most_;
    int64_t position_ = 0;
};

TEST(GInStreamTest, DefaultSkipReadsInBoundedChunks)
{
    const struct {
        int64_t size;
        int32_t most;  // largest piece the source gives
        int64_t skip;
        int64_t skipped;
    } cases[] = {
        {3 << 20, 1 << 30, (5 << 20) / 2, (5 << 20) / 2},
        {3 << 20, 4096, 10000, 10000},  // short reads add up
        {100, 1 << 30, 1000, 100},      // stops at the end
        {100, 1 << 30, -5, 0},          // never backwards
    };
    for (const auto& c : cases) {
        CountingInStream in(c.size, c.most);
        EXPECT_EQ(in.Skip(c.skip), c.skipped);
        for (int32_t n : in.asked)
            EXPECT_LE(n, 0x100000);
    }
}

class NullOutStream : public GOutStream {
public:
    int32_t Write(const GBuffer& data) override { return data.GetLength(); }
};

TEST(GOutStreamTest, DefaultsMoveNothing)
{
    NullOutStream out;
    EXPECT_EQ(out.Seek(-4), 0);
    out.Rewind();
    out.Flush();
    EXPECT_EQ(out.Write(GBuffer("abc")), 3);
}

}  // namespace
