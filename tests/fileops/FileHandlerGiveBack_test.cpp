// The owner's access lent to an item goes back only while the item still has the mode lent: a mode
// its owner set meanwhile stays, on every road that gives a lend back, and the give-back says it
// was not given back.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "fileops/FileHandlerSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace {

using Talmero::FileSupport::OwnerAccess;

mode_t modeNow(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : mode_t(-1);
}

// A 0266 file of its owner's is lent read access (0666) and closed by its owner to 0600 while
// lent; then the road gives it back.
TEST(FileHandlerGiveBackTest, AModeItsOwnerSetWhileLentStays)
{
    enum Road { Restore, RestoreAt, RestoreItem, OwnModeForACopy };
    const std::pair<Road, const char*> roads[] = {
        {Restore, "restore"}, {RestoreAt, "restoreAt"}, {RestoreItem, "restoreItem"}, {OwnModeForACopy, "copy"}};
    for (const auto& road : roads) {
        SCOPED_TRACE(road.second);
        test_support::TempFolder folder;
        ASSERT_EQ(chown(folder.Path().c_str(), test_support::kNobody, test_support::kNobody), 0);
        const std::string file = folder / "private";
        test_support::WriteFile(file, "x", 0266);
        ASSERT_EQ(chown(file.c_str(), test_support::kNobody, test_support::kNobody), 0);
        // Its owner, who may not read it, is the one lent to.
        const int status = test_support::RunAsNobody([&] {
            OwnerAccess access;
            int error = 0;
            const QString path = QString::fromStdString(file);
            const int item = open(file.c_str(), O_PATH | O_CLOEXEC);
            const bool lent = road.first == RestoreItem || road.first == RestoreAt
                                  ? access.grantItem(item, OwnerAccess::Read, error)
                                  : access.grant(path, OwnerAccess::Read, error);
            if (!lent || modeNow(file) != 0666)
                return 2;
            if (chmod(file.c_str(), 0600) != 0)
                return 3;
            bool back = false;
            switch (road.first) {
            case Restore:
                back = access.restore();
                break;
            case RestoreAt:
                back = access.restoreAt(AT_FDCWD, file.c_str());
                break;
            case RestoreItem:
                back = access.restoreItem(item);
                break;
            case OwnModeForACopy: {
                const Talmero::FileSupport::OwnModeForCopy ownMode(path);
                if (modeNow(file) != 0600)
                    return 4;
            }
                // Not lent again at its end either; the lend is still out, and says so.
                back = access.restore();
                break;
            }
            close(item);
            return back ? 5 : 0;
        });
        EXPECT_EQ(status, 0) << "4: given back for the copy; 5: said to be given back";
        EXPECT_EQ(modeNow(file), 0600u);
    }
}

}  // namespace
