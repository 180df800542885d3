#include "base/prefs/PUNIXSafeSave.h"

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/ChildProcess.h"
#include "base/core/GBuffer.h"
#include "base/files/GPathName.h"
#include "tests/support/TempFolder.h"

namespace {

using test_support::TempFolderTest;

class PUNIXSafeSaveTest : public TempFolderTest {};

// A user who may replace a file of another owner cannot give the replacement that owner's group,
// so the group keeps only what anybody may do instead of handing more to the user's own group.
TEST_F(PUNIXSafeSaveTest, ReplacementOfAnotherOwnersFileNarrowsGroupAccess)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file of another owner and to become another user";
    ASSERT_EQ(chmod(folder_.Path().c_str(), 0777), 0);  // the other user may rename into it
    const std::string file = Path("settings.prefs");
    test_support::WriteFile(file, "old");
    ASSERT_EQ(chown(file.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(file.c_str(), 0664), 0);

    const int status = test_support::RunAsNobody([&] {
        PUNIXSaveFileSafely(GPathName(file.c_str()), GBuffer("new"));
        return 0;
    });
    ASSERT_EQ(status, 0);

    EXPECT_EQ(test_support::ReadFile(file), "new");
    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, test_support::kNobody);
    EXPECT_EQ(info.st_mode & 07777, 0644u) << std::oct << (info.st_mode & 07777);
}

}  // namespace
