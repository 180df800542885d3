// Tests that a copy (into a folder, or to a path) makes the folder only when it is missing: a folder it may not
// look at is reported as such, and nothing is made in its place.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "ExceptionAssertions.h"
#include "GErrorCodes.h"
#include "PMacFileSystem.h"
#include "PMacFileSystemTestSupport.h"
#include "TempFolder.h"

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
            denied = denied && ThrownCode([&] { mfs::CopyFile(Path("report.txt"), copy, false, false); }) == kErrNoAccess;
        }
        return denied ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(Exists(Native("locked/new")));
    EXPECT_FALSE(Exists(Native("locked/jobs/report.txt")));
    EXPECT_FALSE(Exists(Native("locked/jobs/copy.txt")));
}

}  // namespace
