// Tests the senders' registry look-up over the real test registry: a found queue, a process that
// is not registered, and a damaged registry, which must be reported rather than taken for empty.

#include "tools/common/RegistryLookUp.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/ipc/GIPCName.h"
#include "base/ipc/GIPCRegistry.h"
#include "base/ipc/GIPCSharedSegment.h"
#include "base/core/GLibrary.h"

namespace {

constexpr int32_t kEndOffset = 8;

// The test registry is one name for the whole machine; its tests everywhere share this lock file.
class MachineWideLock {
public:
    MachineWideLock() : fd_(open("/tmp/brivel-ipc-tests.lock", O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666))
    {
        if (fd_ >= 0)
            flock(fd_, LOCK_EX);
    }
    ~MachineWideLock()
    {
        if (fd_ >= 0)
            close(fd_);
    }

private:
    int fd_;
};

// The senders run on a started library, as the tools do.
class RegistryLookUpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(GLibraryInit()); }
    static void TearDownTestSuite() { GLibraryExit(); }

    MachineWideLock lock;
};

TEST_F(RegistryLookUpTest, FindsRegisteredProcessesAndReportsADamagedRegistry)
{
    GIPCRegistry registry(true);
    const int32_t registered = registry.Register(4242);
    ASSERT_NE(registered, 0);

    int32_t queueId = -1;
    EXPECT_EQ(LookUpQueueId(4242, true, queueId), RegistryLookUpResult::Found);
    EXPECT_EQ(queueId, registered);
    EXPECT_EQ(LookUpQueueId(4243, true, queueId), RegistryLookUpResult::NotRegistered);
    EXPECT_EQ(queueId, 0);
    EXPECT_NE(DescribeLookUpFailure(RegistryLookUpResult::NotRegistered, 4243).find("4243 is not in the registry"),
              std::string::npos);

    GIPCSharedSegment raw(GBuffer(), GIPCNameTable::Get(kIPCNameTestRegistry).GetBuffer());
    raw.SetCursor(kEndOffset);
    const int32_t end = raw.ReadInt();
    raw.SetCursor(kEndOffset);
    raw.WriteInt(-8);
    EXPECT_EQ(LookUpQueueId(4242, true, queueId), RegistryLookUpResult::Unreadable);
    EXPECT_NE(DescribeLookUpFailure(RegistryLookUpResult::Unreadable, 4242).find("damaged"), std::string::npos);
    raw.SetCursor(kEndOffset);
    raw.WriteInt(end);
    registry.Unregister(4242, registered);
}

}  // namespace
