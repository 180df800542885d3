#include "compat/macos/ResourceMapCompat.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ResourceForkBuilder.h"

namespace {

using platform_test::BuildResourceFork;
using platform_test::PutBigEndian;
using platform_test::ResourceFork;

constexpr uint32_t kStrType = 0x53545220;  // 'STR '

ResourceFork SampleFork()
{
    return BuildResourceFork({
        {platform_test::kVersType, 1, "\x02\x10", ""},
        {kStrType, 128, "hello", "greeting"},
        {platform_test::kVersType, 2, "\x12\x34", ""},
    });
}

OSErr Read(const std::string& bytes, std::vector<ResourceMapCompatEntry>& entries)
{
    return ResourceMapCompatRead(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), entries);
}

TEST(ResourceMapCompat, ReadsEveryResourceOfAConsistentFork)
{
    const ResourceFork fork = SampleFork();
    std::vector<ResourceMapCompatEntry> entries;
    ASSERT_EQ(Read(fork.bytes, entries), 0);
    ASSERT_EQ(entries.size(), 3u);
    const struct {
        uint32_t type;
        int16_t id;
        std::string data;
    } expected[] = {
        {platform_test::kVersType, 1, "\x02\x10"}, {platform_test::kVersType, 2, "\x12\x34"}, {kStrType, 128, "hello"}};
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].type, expected[i].type) << i;
        EXPECT_EQ(entries[i].id, expected[i].id) << i;
        EXPECT_EQ(fork.bytes.substr(entries[i].dataOffset, entries[i].dataLength), expected[i].data) << i;
    }

    const ResourceFork empty = BuildResourceFork({});
    EXPECT_EQ(Read(empty.bytes, entries), 0);
    EXPECT_TRUE(entries.empty());
}

// Each case damages the sample fork; none may be read, and nothing may be left in the entries.
TEST(ResourceMapCompat, RefusesDamagedForks)
{
    const struct {
        const char* what;
        std::function<void(ResourceFork&)> damage;
    } cases[] = {
        {"empty", [](ResourceFork& f) { f.bytes.clear(); }},
        {"header cut", [](ResourceFork& f) { f.bytes.resize(10); }},
        {"map cut by one byte", [](ResourceFork& f) { f.bytes.pop_back(); }},
        {"data length past the end", [](ResourceFork& f) { PutBigEndian(f.bytes, 8, 0x00100000, 4); }},
        {"map offset wrapping around", [](ResourceFork& f) { PutBigEndian(f.bytes, 4, 0xFFFFFFF0, 4); }},
        {"map shorter than its header", [](ResourceFork& f) { PutBigEndian(f.bytes, 12, 20, 4); }},
        {"type list past the map", [](ResourceFork& f) { PutBigEndian(f.bytes, f.mapAt + 24, 0x7000, 2); }},
        {"more types than the map holds", [](ResourceFork& f) { PutBigEndian(f.bytes, f.typeListAt, 0xFFFE, 2); }},
        {"more references than the map holds",
         [](ResourceFork& f) { PutBigEndian(f.bytes, f.typeListAt + 2 + 4, 0xFFFF, 2); }},
        {"reference list past the map",
         [](ResourceFork& f) { PutBigEndian(f.bytes, f.typeListAt + 2 + 6, 0x7000, 2); }},
        {"resource data past the data", [](ResourceFork& f) { PutBigEndian(f.bytes, f.referencesAt + 5, 0x7000, 3); }},
        {"resource length past the data", [](ResourceFork& f) { PutBigEndian(f.bytes, f.dataAt, 0x7FFFFFFF, 4); }},
        {"name past the map", [](ResourceFork& f) { PutBigEndian(f.bytes, f.referencesAt + 2 * 12 + 2, 0x7000, 2); }},
        {"name length past the map", [](ResourceFork& f) { f.bytes[f.bytes.size() - 9] = char(0xF0); }},
        // Reference lists that point back into the type list, or at each other, would make the map
        // name the same bytes again and again.
        {"reference list inside the type list",
         [](ResourceFork& f) { PutBigEndian(f.bytes, f.typeListAt + 2 + 6, 0, 2); }},
        {"two types sharing a reference list",
         [](ResourceFork& f) { PutBigEndian(f.bytes, f.typeListAt + 2 + 8 + 6, 2 + 2 * 8, 2); }},
    };
    for (const auto& test : cases) {
        ResourceFork fork = SampleFork();
        test.damage(fork);
        std::vector<ResourceMapCompatEntry> entries(1);
        EXPECT_EQ(Read(fork.bytes, entries), mapReadErr) << test.what;
        EXPECT_TRUE(entries.empty()) << test.what;
    }
    std::vector<ResourceMapCompatEntry> entries;
    EXPECT_EQ(ResourceMapCompatRead(nullptr, 100, entries), mapReadErr);
}

}  // namespace
