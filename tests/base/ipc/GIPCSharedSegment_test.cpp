#include "base/ipc/GIPCSharedSegment.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "base/messages/GErrorCodes.h"
#include "base/ipc/GSharedMemory.h"
#include "IPCTestSupport.h"

namespace {

using namespace ipc_test;

const GBuffer kNoSession;

GBuffer DataIdentifier(const GBuffer& name)
{
    GBuffer identifier("/TmrShD");
    identifier.Append(name);
    return identifier;
}

// A GSharedMemory used without a segment is named by its own name.
GBuffer PlainIdentifier(const GBuffer& name)
{
    GBuffer identifier("/");
    identifier.Append(name);
    return identifier;
}

std::unique_ptr<GIPCSharedSegment> CreateSegment(const GBuffer& name, int32_t dataSize, bool* created = nullptr)
{
    bool scratch = false;
    return std::make_unique<GIPCSharedSegment>(kNoSession, name, dataSize, created ? *created : scratch);
}

// Header words of a data object: total size, version, pid-list length, then the pids.
std::vector<int32_t> HeaderWords(const GBuffer& name, size_t pids)
{
    const std::vector<uint8_t> bytes = ObjectBytes(DataIdentifier(name));
    std::vector<int32_t> words;
    for (size_t i = 0; i < 3 + pids; ++i)
        words.push_back(WordAt(bytes, 4 * i));
    return words;
}

TEST(GIPCSharedSegment, NameLimitsComeFromTheLockAndTheDataObject)
{
    const GBuffer stem = UniqueName("N");
    const std::string base(stem.GetBytes(), size_t(stem.GetLength()));
    const std::string name22 = base + std::string(22 - base.size(), 'x');
    EXPECT_THROWS_CODE(CreateSegment(GBuffer(name22.c_str()), 16), 0);
    EXPECT_THROWS_CODE(CreateSegment(GBuffer((name22 + "x").c_str()), 16), kErrMutexInvalidName);
    EXPECT_THROWS_CODE(CreateSegment(GBuffer("a.b"), 16), kErrMutexInvalidName);

    // The data object checks the same on its own.
    bool created = false;
    EXPECT_THROWS_CODE(GSharedMemory(kNoSession, GBuffer("")), kErrShmInvalidName);
    EXPECT_THROWS_CODE(GSharedMemory(kNoSession, GBuffer("a.b"), 16, created), kErrShmInvalidName);
    EXPECT_THROWS_CODE(GSharedMemory(kNoSession, GBuffer(std::string(29, 'a').c_str())), kErrShmInvalidName);
}

TEST(GIPCSharedSegment, OpeningAMissingSegmentLeavesNothingBehind)
{
    const GBuffer name = UniqueName("Missing");
    EXPECT_THROWS_CODE(GIPCSharedSegment(kNoSession, name), kErrShmCannotOpen);
    EXPECT_FALSE(ObjectExists(DataIdentifier(name)));
    EXPECT_FALSE(ObjectExists(LockIdentifier(name)));
}

TEST(GIPCSharedSegment, HeaderListsOnePidPerHandle)
{
    const GBuffer name = UniqueName("Header");
    bool created = false;
    auto first = CreateSegment(name, 100, &created);
    EXPECT_TRUE(created);
    EXPECT_EQ(HeaderWords(name, 1), (std::vector<int32_t>{4208, 1, 4, getpid()}));
    EXPECT_EQ(first->GetDataSize(), 100);

    {
        auto second = CreateSegment(name, 100, &created);
        EXPECT_FALSE(created);
        GIPCSharedSegment third(kNoSession, name);
        EXPECT_EQ(HeaderWords(name, 3), (std::vector<int32_t>{4208, 1, 12, getpid(), getpid(), getpid()}));
        EXPECT_THROWS_CODE(CreateSegment(name, 101), kErrShmOtherSize);
    }
    EXPECT_EQ(HeaderWords(name, 1), (std::vector<int32_t>{4208, 1, 4, getpid()}));
    first.reset();
    EXPECT_FALSE(ObjectExists(DataIdentifier(name)));
    EXPECT_FALSE(ObjectExists(LockIdentifier(name)));
}

TEST(GIPCSharedSegment, NewObjectsKeepTheRequestedMode)
{
    const GBuffer name = UniqueName("Mode");
    auto segment = CreateSegment(name, 8);
    const mode_t mask = umask(0);
    umask(mask);
    for (const GBuffer& identifier : {DataIdentifier(name), LockIdentifier(name)}) {
        const int fd = shm_open(identifier.GetCString(), O_RDONLY, 0);
        ASSERT_GE(fd, 0);
        struct stat status;
        ASSERT_EQ(fstat(fd, &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0777 & ~mask);
        close(fd);
    }
}

TEST(GIPCSharedSegment, ConcurrentCreatorsMakeOneObject)
{
    constexpr int kProcesses = 6;
    const GBuffer name = UniqueName("Race");
    auto* creations = SharedArray<volatile int32_t>(2);  // [0] created, [1] attached
    auto* start = SharedArray<volatile int32_t>(1);
    Gate done;
    Gate release;
    pid_t children[kProcesses];
    for (pid_t& child : children) {
        child = StartChild([&] {
            while (*start == 0)
                ;
            bool created = false;
            GIPCSharedSegment segment(kNoSession, name, 64, created);
            if (created)
                __atomic_add_fetch(&creations[0], 1, __ATOMIC_SEQ_CST);
            __atomic_add_fetch(&creations[1], 1, __ATOMIC_SEQ_CST);
            done.Open();
            release.Wait();
            return 0;
        });
    }
    *start = 1;
    for (int i = 0; i < kProcesses; ++i)
        done.Wait();
    EXPECT_EQ(creations[0], 1);
    EXPECT_EQ(HeaderWords(name, 0)[2], 4 * kProcesses);
    for (int i = 0; i < kProcesses; ++i)
        release.Open();
    for (pid_t child : children)
        EXPECT_EQ(WaitForExit(child), 0);
    EXPECT_FALSE(ObjectExists(DataIdentifier(name)));
    EXPECT_FALSE(ObjectExists(LockIdentifier(name)));
}

TEST(GIPCSharedSegment, DeadAttachedProcessesArePurgedOnOpen)
{
    const GBuffer name = UniqueName("Purge");
    Gate attached;
    auto attachAndDie = [&] {
        return StartChild([&]() -> int {
            bool created = false;
            GIPCSharedSegment segment(kNoSession, name, 64, created);
            attached.Open();
            for (;;)
                pause();
        });
    };

    // Beside a live holder only the dead pid goes.
    {
        auto mine = CreateSegment(name, 64);
        const pid_t child = attachAndDie();
        attached.Wait();
        EXPECT_EQ(HeaderWords(name, 2), (std::vector<int32_t>{4172, 1, 8, getpid(), child}));
        KillChild(child);
        GIPCSharedSegment other(kNoSession, name);
        EXPECT_EQ(HeaderWords(name, 2), (std::vector<int32_t>{4172, 1, 8, getpid(), getpid()}));
    }
    EXPECT_FALSE(ObjectExists(DataIdentifier(name)));

    // A segment held only by a dead process is gone for the next opener.
    const pid_t child = attachAndDie();
    attached.Wait();
    KillChild(child);
    EXPECT_THROWS_CODE(GIPCSharedSegment(kNoSession, name), kErrShmCannotOpen);
    EXPECT_FALSE(ObjectExists(DataIdentifier(name)));
    RemoveObject(LockIdentifier(name));  // the dead process's lock handle was never closed
}

TEST(GSharedMemory, HoldsAtMost1024Handles)
{
    rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur < 1100 && limit.rlim_max >= 1100) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    const GBuffer name = UniqueName("Many");
    bool created = false;
    std::vector<std::unique_ptr<GSharedMemory>> handles;
    handles.push_back(std::make_unique<GSharedMemory>(kNoSession, name, 16, created));
    while (handles.size() < 1024)
        handles.push_back(std::make_unique<GSharedMemory>(kNoSession, name));
    EXPECT_EQ(WordAt(ObjectBytes(PlainIdentifier(name)), 8), 4096);
    EXPECT_THROWS_CODE(GSharedMemory(kNoSession, name), kErrShmTooManyInstances);
    EXPECT_THROWS_CODE(GSharedMemory(kNoSession, name, 16, created), kErrShmTooManyInstances);
    EXPECT_EQ(WordAt(ObjectBytes(PlainIdentifier(name)), 8), 4096);
    handles.clear();
    EXPECT_FALSE(ObjectExists(PlainIdentifier(name)));
}

// Headers nobody of ours wrote: each is refused without a crash and without a change.
TEST(GSharedMemory, RefusesDamagedHeaders)
{
    struct Case {
        const char* what;
        size_t offset;
        int32_t word;
        int32_t error;
    };
    const Case cases[] = {
        {"total size beyond the object", 0, 1 << 20, kErrShmCannotMap},
        {"total size below the header", 0, 100, kErrShmCannotMap},
        {"another version", 4, 2, kErrIPCUnknownVersion},
        {"pid list longer than its space", 8, 4100, kErrIPCUnknownVersion},
        {"negative pid list", 8, -4, kErrIPCUnknownVersion},
        {"pid list of partial entries", 8, 6, kErrIPCUnknownVersion},
    };
    const GBuffer name = UniqueName("Bad");
    const GBuffer identifier = PlainIdentifier(name);
    for (const Case& c : cases) {
        bool created = false;
        GSharedMemory creator(kNoSession, name, 16, created);
        const std::vector<uint8_t> before = ObjectBytes(identifier);
        PatchObject(identifier, c.offset, {c.word});
        const std::vector<uint8_t> patched = ObjectBytes(identifier);
        EXPECT_THROWS_CODE(GSharedMemory(kNoSession, name), c.error) << c.what;
        EXPECT_EQ(ObjectBytes(identifier), patched) << c.what;
        PatchObject(identifier, c.offset, {WordAt(before, c.offset)});
    }
    EXPECT_FALSE(ObjectExists(identifier));
}

TEST(GSharedMemory, AnObjectTooSmallForItsHeaderIsRemovedByThePurge)
{
    const GBuffer name = UniqueName("Small");
    const GBuffer identifier = PlainIdentifier(name);
    const int fd = shm_open(identifier.GetCString(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_THROWS_CODE(GSharedMemory(kNoSession, name), kErrShmCannotOpen);
    EXPECT_FALSE(ObjectExists(identifier));
}

class SegmentCursor : public ::testing::Test {
protected:
    void SetUp() override { segment = CreateSegment(UniqueName("Cur"), 16); }
    std::unique_ptr<GIPCSharedSegment> segment;
};

TEST_F(SegmentCursor, IntsNeedFourBytesLeft)
{
    segment->SetCursor(12);
    segment->WriteInt(0x01020304);
    EXPECT_EQ(segment->GetCursor(), 16);
    segment->SetCursor(12);
    EXPECT_EQ(segment->ReadInt(), 0x01020304);

    segment->SetCursor(13);
    EXPECT_THROWS_CODE(segment->ReadInt(), kErrShmNotEnoughData);
    EXPECT_THROWS_CODE(segment->WriteInt(1), kErrShmNoSpaceToWrite);
    EXPECT_EQ(segment->GetCursor(), 13);
    segment->SetCursor(-4);
    EXPECT_THROWS_CODE(segment->ReadInt(), kErrShmReadFailed);
    EXPECT_EQ(segment->GetCursor(), -4);
}

TEST_F(SegmentCursor, RawTransfersStopAtTheDataArea)
{
    const char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    char out[8] = {};
    segment->SetCursor(12);
    EXPECT_EQ(segment->Write(bytes, 8), 4);
    EXPECT_EQ(segment->GetCursor(), 16);
    EXPECT_EQ(segment->Write(bytes, 8), 0);
    segment->SetCursor(12);
    EXPECT_EQ(segment->Read(out, 8), 4);
    EXPECT_EQ(std::string(out, 4), std::string(bytes, 4));
    segment->SetCursor(-1);
    EXPECT_EQ(segment->Read(out, 8), 0);
    segment->SetCursor(0);
    EXPECT_EQ(segment->Read(out, 0), 0);
    EXPECT_EQ(segment->WriteBuffer(GBuffer()), 0);
}

TEST_F(SegmentCursor, CountedBuffersMustFitOrTheCursorReturns)
{
    segment->SetCursor(0);
    segment->WriteCountedBuffer(GBuffer("abcdef"));
    EXPECT_EQ(segment->GetCursor(), 10);
    GBuffer read;
    segment->SetCursor(0);
    segment->ReadCountedBuffer(read);
    EXPECT_EQ(read, GBuffer("abcdef"));

    // 6 bytes left: too few for any length word plus 3 bytes, yet the check is against each alone.
    segment->SetCursor(10);
    EXPECT_THROWS_CODE(segment->WriteCountedBuffer(GBuffer("abcdefg")), kErrShmNoSpaceToWrite);
    EXPECT_EQ(segment->GetCursor(), 10);
    EXPECT_THROWS_CODE(segment->WriteCountedBuffer(GBuffer("abc")), kErrShmWriteFailed);
    EXPECT_EQ(segment->GetCursor(), 10);

    const std::pair<int32_t, int32_t> badLengths[] = {{9, kErrShmNotEnoughData}, {-1, kErrShmReadFailed}};
    for (const auto& [length, error] : badLengths) {
        segment->SetCursor(4);
        segment->WriteInt(length);
        segment->SetCursor(4);
        EXPECT_THROWS_CODE(segment->ReadCountedBuffer(read), error) << length;
        EXPECT_EQ(segment->GetCursor(), 4);
    }
}

}  // namespace
