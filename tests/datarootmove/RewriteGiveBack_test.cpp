// The rewrite lends a ticket's owner read access for its read only, and gives it back only while
// the ticket still has the mode lent: a mode its owner set meanwhile stays, and the rewritten ticket
// keeps it. The owner's change is made here at the moment the lend's change is done.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QString>

#include <string>

#include "ToolTestSupport.h"
#include "compat/kernlib/BaseFileHandler.h"
#include "compat/kernlib/InstancesFactory.h"
#include "datarootmove/MoveProgress.h"
#include "datarootmove/MoveSteps.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/OwnersModeChange.h"
#include "tests/support/TempFolder.h"

BRIVEL_TEST_MODE_CHANGES_SEEN()

namespace {

TEST(RewriteGiveBack, AModeItsOwnerSetWhileTheRewriteLentItStays)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    tooltest::application();
    ZvCore::SimpleInstancesFactory::initialize();
    ZvCore::BaseFileHandler::setInstance(nullptr);
    test_support::TempFolder folder{"rewritelend"};
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    const std::string oldRoot = folder / "old";
    const std::string newRoot = folder / "new";
    const std::string ticket = newRoot + "/tickets/job/t1.xml";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(oldRoot + "/tickets/job")));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(newRoot + "/tickets/job")));
    test_support::WriteFile(ticket, "<JobTicket><Path>" + oldRoot + "/Logs/a.txt</Path></JobTicket>", 0266);
    ASSERT_TRUE(tooltest::giveTo(QString::fromStdString(newRoot), test_support::kNobody));
    // Its owner, who may not read it, is the one lent to; closed to 0600 while lent (0666).
    const int status = test_support::RunAsNobody([&] {
        test_support::ownersModeChange = test_support::OwnersModeChange{true, 0666, 0600, ticket};
        SilentProgress silent;
        if (!updateJobTickets(QString::fromStdString(oldRoot), QString::fromStdString(newRoot), silent))
            return 1;
        return test_support::ownersModeChange.armed ? 2 : 0;
    });
    EXPECT_EQ(status, 0) << "2: nothing was lent";
    EXPECT_EQ(test_support::ReadFile(ticket), "<JobTicket><Path>" + newRoot + "/Logs/a.txt</Path></JobTicket>");
    EXPECT_EQ(test_support::ModeOf(ticket), 0600u);
    ZvCore::BaseFileHandler::setInstance(nullptr);
}

}  // namespace
