// Tests that a copy (into a folder, or to a path) makes the folder only when it is missing: a folder it may not
// look at is reported as such, and nothing is made in its place.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/ExceptionAssertions.h"
#include "base/messages/GErrorCodes.h"
#include "base/files/GFileSystem.h"
#include "base/files/PMacFileSystem.h"
#include "PMacFileSystemTestSupport.h"
#include "tests/support/TempFolder.h"

#include <string>

namespace {

using namespace mac_files_test;
using namespace test_support;
namespace mfs = PMacFileSystem;

class PMacFileSystemCopyFolderTest : public MacFileLayerTest {};

TEST_F(PMacFileSystemCopyFolderTest, AFolderThatCannotBeLookedAtIsReportedNotMade)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs to drop privileges to another user";
    WriteFile(Native("report.txt"), "report");
    ASSERT_EQ(chmod(Native("").c_str(), 0755), 0);
    ASSERT_EQ(chmod(Native("report.txt").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(Native("locked").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(Native("locked/jobs").c_str(), 0777), 0);
    // The child, running as nobody, may not search "locked": neither its existing nor a new folder
    // inside can be looked at. Exit status: 0 both failed with the access error, 1 otherwise.
    const int status = RunAsNobody([&] {
        bool denied = true;
        for (const char* folder : {"locked/jobs", "locked/new"}) {
            GPathName destination;
            denied = denied && ThrownCode([&] {
                                   mfs::CopyFileToFolder(Path("report.txt"), Path(folder), destination, false, true);
                               }) == kErrNoAccess;
            const GPathName copy = Path(std::string(folder) + "/copy.txt");
            denied =
                denied && ThrownCode([&] { mfs::CopyFile(Path("report.txt"), copy, false, false); }) == kErrNoAccess;
        }
        return denied ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(Exists(Native("locked/new")));
    EXPECT_FALSE(Exists(Native("locked/jobs/report.txt")));
    EXPECT_FALSE(Exists(Native("locked/jobs/copy.txt")));
}

// An owner who is not root may not write attributes onto a read-only file: every copy, whether it
// has forks or not, gets its metadata record before its read-only mode.
TEST_F(PMacFileSystemCopyFolderTest, AnOwnerWhoIsNotRootCopiesReadOnlyFiles)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs to drop privileges to another user";
    ASSERT_EQ(chmod(Native("").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Native("work").c_str(), 0755), 0);
    ASSERT_EQ(chown(Native("work").c_str(), kNobody, kNobody), 0);
    const int made = RunAsNobody([&] {
        mkdir(Native("work/source").c_str(), 0755);
        WriteFile(Native("work/source/plain.txt"), "plain");
        WriteFile(Native("work/source/forked.txt"), "forked");
        const std::string fork = "rsrc";
        if (lsetxattr(Native("work/source/forked.txt").c_str(), "user.org.netatalk.ResourceFork", fork.data(),
                      fork.size(), 0) != 0)
            return 2;
        chmod(Native("work/source/plain.txt").c_str(), 0444);
        chmod(Native("work/source/forked.txt").c_str(), 0444);
        const int32_t code =
            ThrownCode([&] { GFileSystem::CopyFolderContents(Path("work/source"), Path("work/copy"), false); });
        return code == 0 ? 0 : 1;
    });
    EXPECT_EQ(made, 0);
    for (const char* file : {"plain.txt", "forked.txt"}) {
        EXPECT_EQ(ReadFile(Native(std::string("work/copy/") + file)),
                  ReadFile(Native(std::string("work/source/") + file)));
        EXPECT_EQ(mac_files_test::ItemModeOf(Native(std::string("work/copy/") + file)), 0444u) << file;
    }
    EXPECT_EQ(Attribute(Native("work/copy/forked.txt"), "user.org.netatalk.ResourceFork"), "rsrc");
}

}  // namespace
