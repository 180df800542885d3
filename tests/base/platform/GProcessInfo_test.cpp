#include "base/platform/GProcessInfo.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/ChildProcess.h"
#include "base/platform/GPlatform.h"
#include "base/text/GString.h"
#include "base/text/GUTF8Encoding.h"
#include "PlatformTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Longer than the 16 characters command names are compared over.
const char kChildName[] = "platform_test_sleeper";

// A child running a copy of sleep under a long name, killed and reaped by Stop.
class SleepingChild {
public:
    SleepingChild()
    {
        char pattern[] = "/tmp/process-info-XXXXXX";
        folder_ = mkdtemp(pattern);
        executable_ = folder_ / kChildName;
        fs::copy_file("/bin/sleep", executable_);
        pid_ = fork();
        if (pid_ == 0) {
            execl(executable_.c_str(), kChildName, "60", static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    ~SleepingChild()
    {
        Stop();
        fs::remove_all(folder_);
    }

    void Stop()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }

    // Waits until the child runs the copy (right after fork it still runs the test program).
    bool WaitForExec() const
    {
        for (int i = 0; i < 5000; ++i) {
            std::error_code error;
            if (fs::read_symlink("/proc/" + std::to_string(pid_) + "/exe", error) == executable_)
                return true;
            usleep(1000);
        }
        return false;
    }

    pid_t Pid() const { return pid_; }

private:
    fs::path folder_;
    fs::path executable_;
    pid_t pid_ = -1;
};

using test_support::Utf8Text;

class GProcessInfoTest : public platform_test::StartedLibraryTest {
protected:
    void SetUp() override
    {
        GPlatformInit();
        info_ = GProcessInfo::GetInstance();
        ASSERT_NE(info_, nullptr);
    }
    void TearDown() override { GPlatformExit(); }

    GProcessInfo* info_ = nullptr;
};

TEST_F(GProcessInfoTest, AChildIsFoundByNameAndParentUntilItIsGone)
{
    SleepingChild child;
    ASSERT_GT(child.Pid(), 0);
    ASSERT_TRUE(child.WaitForExec());

    EXPECT_TRUE(info_->IsProcessRunning(child.Pid()));
    EXPECT_GE(info_->GetChildProcesses(getpid()).Find(child.Pid()), 0);

    // The full name, a longer one that agrees in 16 characters, and its 16-character cut match.
    GTable<int> pids;
    for (const char* name : {kChildName, "platform_test_slXXXX", "platform_test_sl"}) {
        SCOPED_TRACE(name);
        info_->FindProcessesByName(Utf8Text(name), pids, false);
        EXPECT_GE(pids.Find(child.Pid()), 0);
        info_->FindProcessesByName(Utf8Text(name), pids, true);
        EXPECT_GE(pids.Find(child.Pid()), 0);
    }
    for (const char* name : {"platform_test_s", "platform_tesX_sleeper", ""}) {
        SCOPED_TRACE(name);
        info_->FindProcessesByName(Utf8Text(name), pids, false);
        EXPECT_LT(pids.Find(child.Pid()), 0);
    }

    GTable<GString> names;
    info_->GetProcessNames(names, false);
    EXPECT_GE(names.Find(Utf8Text(kChildName)), 0) << "names are whole executable file names";

    child.Stop();
    EXPECT_FALSE(info_->IsProcessRunning(child.Pid()));
    info_->FindProcessesByName(Utf8Text(kChildName), pids, false);
    EXPECT_LT(pids.Find(child.Pid()), 0);
    EXPECT_LT(info_->GetChildProcesses(getpid()).Find(child.Pid()), 0);
}

TEST_F(GProcessInfoTest, OwnProcessAndIdsThatNameNoProcess)
{
    EXPECT_EQ(info_->GetCurrentProcessId(), getpid());
    EXPECT_TRUE(info_->IsProcessRunning(getpid()));
    for (int pid : {0, -1, -5})
        EXPECT_FALSE(info_->IsProcessRunning(pid)) << pid;
    EXPECT_TRUE(info_->GetChildProcesses(getpid()).IsEmpty());
    EXPECT_EQ(info_->GetMaxValue(), 2147483647);

    const int64_t bytes = info_->GetPhysicalMemory();
    const int64_t total = int64_t(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
    EXPECT_GT(bytes, 0);
    EXPECT_LE(bytes, total);
    EXPECT_GT(bytes, total - (int64_t(1) << 20)) << "whole megabytes";
}

// Seen by another user, our process cannot be signalled and its executable cannot be read, yet it
// is alive and listed by the kernel's command name (15 characters of "test_base_platform").
TEST_F(GProcessInfoTest, ProcessesOfOtherUsersAreAliveAndNamedByTheirCommand)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    const char kCommand[] = "test_base_platf";
    const pid_t parent = getpid();
    const int status = test_support::RunAsNobody([&] {
        GTable<int> pids;
        info_->FindProcessesByName(GString(kCommand), pids, false);
        const bool found = pids.Find(parent) >= 0;
        info_->FindProcessesByName(GString(kCommand), pids, true);
        const bool notOwn = pids.Find(parent) < 0;
        GTable<GString> names;
        info_->GetProcessNames(names, false);
        const bool named = names.Find(GString(kCommand)) >= 0;
        const bool alive = info_->IsProcessRunning(parent);
        return (found ? 0 : 1) | (notOwn ? 0 : 2) | (named ? 0 : 4) | (alive ? 0 : 8);
    });
    EXPECT_EQ(status, 0) << "1 not found, 2 listed as own, 4 not named, 8 not alive";
}

TEST(GProcessInfo, InstallingReplacesAndDeletesTheOldInstance)
{
    struct Counted : GProcessInfo {
        explicit Counted(int& deleted) : deleted_(deleted) {}
        ~Counted() override { ++deleted_; }
        int64_t GetPhysicalMemory() const override { return 0; }
        void FindProcessesByName(const GString&, GTable<int>&, bool) const override {}
        void GetProcessNames(GTable<GString>&, bool) const override {}
        int32_t GetCurrentProcessId() const override { return 0; }
        bool IsProcessRunning(int) const override { return false; }
        GTable<int> GetChildProcesses(int) const override { return {}; }
        int& deleted_;
    };
    int deleted = 0;
    auto* first = new Counted(deleted);
    GProcessInfo::SetInstance(first);
    GProcessInfo::SetInstance(first);
    EXPECT_EQ(deleted, 0) << "installing the same object again keeps it";
    GProcessInfo::SetInstance(new Counted(deleted));
    EXPECT_EQ(deleted, 1);
    GProcessInfo::SetInstance(nullptr);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(GProcessInfo::GetInstance(), nullptr);
}

}  // namespace
