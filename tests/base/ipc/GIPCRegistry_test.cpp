#include "base/ipc/GIPCRegistry.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <vector>

#include "base/messages/GErrorCodes.h"
#include "base/ipc/GIPCName.h"
#include "IPCTestSupport.h"

namespace {

using namespace ipc_test;

// The test registry is one name for the whole machine: its tests take the machine-wide lock.
class TestRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        registry = std::make_unique<GIPCRegistry>(true);
        raw = std::make_unique<GIPCSharedSegment>(GBuffer(), GIPCNameTable::Get(kIPCNameTestRegistry).GetBuffer());
        ASSERT_EQ(End(), 12) << "the test registry holds entries of a live process";
    }

    int32_t Word(int32_t offset)
    {
        raw->SetCursor(offset);
        return raw->ReadInt();
    }
    int32_t End() { return Word(8); }
    std::vector<int32_t> Entries()
    {
        std::vector<int32_t> words;
        for (int32_t at = 12; at < End(); at += 4)
            words.push_back(Word(at));
        return words;
    }

    MachineWideLock machineLock;
    std::unique_ptr<GIPCRegistry> registry;
    std::unique_ptr<GIPCSharedSegment> raw;
};

TEST_F(TestRegistry, IsCreatedWithVersionSeedAndEmptyList)
{
    EXPECT_EQ(Word(0), 1);
    GIPCRegistry second(true);
    EXPECT_EQ(End(), 12);
    GTable<GIPCRegistryEntry> entries;
    EXPECT_TRUE(second.ReadEntries(entries));
    EXPECT_TRUE(entries.IsEmpty());
}

TEST_F(TestRegistry, UnregisteringMovesTheLastEntryIntoTheGap)
{
    const int32_t seed = Word(4);
    const int32_t a = registry->Register(1001);
    const int32_t b = registry->Register(1002);
    const int32_t c = registry->Register(1003);
    EXPECT_NE(a, 0);
    EXPECT_NE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(Word(4), seed + 3);
    EXPECT_EQ(Entries(), (std::vector<int32_t>{1001, a, 1002, b, 1003, c}));

    registry->Unregister(1001, a);
    EXPECT_EQ(Entries(), (std::vector<int32_t>{1003, c, 1002, b}));
    registry->Unregister(1002, a);  // not in the registry: nothing changes
    EXPECT_EQ(Entries(), (std::vector<int32_t>{1003, c, 1002, b}));
    registry->Unregister(1002, b);  // the last entry
    EXPECT_EQ(Entries(), (std::vector<int32_t>{1003, c}));

    GTable<GIPCRegistryEntry> entries;
    ASSERT_TRUE(registry->ReadEntries(entries));
    ASSERT_EQ(entries.Count(), 1);
    EXPECT_EQ(entries[0].processId, 1003);

    registry.reset();  // withdraws what it registered
    EXPECT_EQ(End(), 12);
}

TEST_F(TestRegistry, AFullRegistryRefusesFurtherEntries)
{
    for (int32_t i = 0; i < GIPCRegistry::kMaxEntries; ++i)
        ASSERT_NE(registry->Register(5000 + i), 0) << i;
    EXPECT_EQ(End(), 8204);
    const int32_t seed = Word(4);
    EXPECT_EQ(registry->Register(42), 0);
    EXPECT_EQ(End(), 8204);
    EXPECT_EQ(Word(4), seed + 1);

    registry.reset();
    EXPECT_EQ(End(), 12);
}

// Drawn ids are unique among the entries and never 0, also with many processes registering.
TEST_F(TestRegistry, ProcessesRegisterDistinctQueueIds)
{
    constexpr int kProcesses = 4;
    constexpr int kEach = 50;
    Gate done;
    Gate release;
    pid_t children[kProcesses];
    for (pid_t& child : children) {
        child = StartChild([&] {
            GIPCRegistry own(true);
            for (int i = 0; i < kEach; ++i) {
                if (own.Register(getpid()) == 0)
                    return 1;
            }
            done.Open();
            release.Wait();
            return 0;
        });
    }
    for (int i = 0; i < kProcesses; ++i)
        done.Wait();
    GTable<GIPCRegistryEntry> entries;
    ASSERT_TRUE(registry->ReadEntries(entries));
    ASSERT_EQ(entries.Count(), kProcesses * kEach);
    for (int32_t i = 0; i < entries.Count(); ++i) {
        EXPECT_NE(entries[i].queueId, 0);
        for (int32_t j = 0; j < i; ++j)
            EXPECT_NE(entries[i].queueId, entries[j].queueId);
    }
    for (int i = 0; i < kProcesses; ++i)
        release.Open();
    for (pid_t child : children)
        EXPECT_EQ(WaitForExit(child), 0);
    EXPECT_EQ(End(), 12);
}

// A damaged end refuses work instead of writing over the registry's own words.
TEST_F(TestRegistry, DamagedEndIsNotFollowed)
{
    for (int32_t end : {4, 13, 9000, -8}) {
        raw->SetCursor(8);
        raw->WriteInt(end);
        EXPECT_EQ(registry->Register(77), 0) << end;
        EXPECT_EQ(Word(0), 1);
        GTable<GIPCRegistryEntry> entries;
        EXPECT_FALSE(registry->ReadEntries(entries)) << end;
        registry->Unregister(77, 0);
        EXPECT_EQ(End(), end);
    }
    raw->SetCursor(8);
    raw->WriteInt(12);
}

TEST_F(TestRegistry, AnotherVersionIsRefused)
{
    raw->SetCursor(0);
    raw->WriteInt(2);
    EXPECT_THROWS_CODE(GIPCRegistry(true), kErrIPCUnknownVersion);
    raw->SetCursor(0);
    raw->WriteInt(1);
}

}  // namespace
