// Tests the lend of an owner's access: noted in the book in use before the mode changes and taken
// out once given back, and a noted lend given back later only to the item lent, while it still has
// the mode lent.

#include "compat/posix/AccessLend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace {

using test_support::ModeOf;
using test_support::TempFolder;
using test_support::WriteFile;

// Notes what it is told, and the item's mode at that moment.
class RecordingBook : public PosixCopy::LendBook {
public:
    std::vector<std::string> events;
    int Lending(const PosixCopy::Lend& lend) override
    {
        events.push_back("lending " + lend.path + " while " + std::to_string(ModeOf(lend.path)));
        return 0;
    }
    void GivenBack(const PosixCopy::Lend& lend) override
    {
        events.push_back("given back " + lend.path + " while " + std::to_string(ModeOf(lend.path)));
    }
};

TEST(AccessLendTest, ALendIsNotedBeforeTheModeChangesAndTakenOutOnceItIsBack)
{
    TempFolder folder;
    const std::string file = folder / "private";
    WriteFile(file, "x", 0200);
    const int item = open(file.c_str(), O_PATH | O_CLOEXEC);
    ASSERT_GE(item, 0);
    RecordingBook book;
    {
        const PosixCopy::LendBookInUse inUse(book);
        PosixCopy::Lend lend;
        ASSERT_EQ(PosixCopy::LendAccess(item, S_IRUSR, lend), 0);
        EXPECT_EQ(ModeOf(file), 0600u);
        ASSERT_EQ(PosixCopy::GiveBack(item, lend), 0);
    }
    close(item);
    EXPECT_EQ(ModeOf(file), 0200u);
    EXPECT_EQ(book.events, (std::vector<std::string>{"lending " + file + " while " + std::to_string(0200),
                                                     "given back " + file + " while " + std::to_string(0200)}));
}

// After the process that lent ended: given back only where the item is the one lent and still has
// the mode lent; anything else there stays as it is.
TEST(AccessLendTest, ANotedLendIsGivenBackOnlyToTheItemLentWhileItIsStillLent)
{
    struct Case {
        const char* name;
        mode_t now;     // the item's mode when the later run looks
        bool replaced;  // another item took the path
        PosixCopy::GiveBackResult result;
        mode_t after;
    };
    const Case cases[] = {
        {"still lent", 0400, false, PosixCopy::GiveBackResult::GivenBack, 0000},
        {"given back before the kill", 0000, false, PosixCopy::GiveBackResult::WasBack, 0000},
        {"changed by its owner since", 0640, false, PosixCopy::GiveBackResult::Changed, 0640},
        {"another item in its place", 0400, true, PosixCopy::GiveBackResult::Gone, 0400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string file = folder / "private";
        WriteFile(file, "x", 0000);
        struct stat status {};
        ASSERT_EQ(stat(file.c_str(), &status), 0);
        const PosixCopy::Lend lend{file, status.st_dev, status.st_ino, 0000, 0400};
        if (c.replaced) {
            ASSERT_EQ(rename(file.c_str(), (folder / "moved").c_str()), 0);
            WriteFile(file, "another", 0400);
        }
        ASSERT_EQ(chmod(file.c_str(), c.now), 0);
        EXPECT_EQ(PosixCopy::GiveBackNoted(lend), c.result);
        EXPECT_EQ(ModeOf(file), c.after);
    }
}

}  // namespace
