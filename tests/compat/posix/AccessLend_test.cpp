// Tests the lend of an owner's access: noted in the book in use before the mode changes and taken
// out once given back, and a noted lend given back later only to the item lent, while it still has
// the mode lent.

#include "compat/posix/AccessLend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>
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
        bool reborn;    // ... and has the noted device and inode, as a reused inode number would
        PosixCopy::GiveBackResult result;
        mode_t after;
    };
    const Case cases[] = {
        {"still lent", 0400, false, false, PosixCopy::GiveBackResult::GivenBack, 0000},
        {"given back before the kill", 0000, false, false, PosixCopy::GiveBackResult::WasBack, 0000},
        {"changed by its owner since", 0640, false, false, PosixCopy::GiveBackResult::Changed, 0640},
        {"another item in its place", 0400, true, false, PosixCopy::GiveBackResult::Gone, 0400},
        {"another item in its place with the inode lent", 0400, true, true, PosixCopy::GiveBackResult::Gone, 0400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string file = folder / "private";
        WriteFile(file, "x", 0000);
        struct statx status {};
        ASSERT_EQ(statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &status), 0);
        const int64_t birth = int64_t(status.stx_btime.tv_sec) * 1000000000 + status.stx_btime.tv_nsec;
        PosixCopy::Lend lend{file, makedev(status.stx_dev_major, status.stx_dev_minor), status.stx_ino, 0000,
                             0400, (status.stx_mask & STATX_BTIME) != 0 ? birth : 0};
        if (c.replaced) {
            // Made later than a tick of the clock files are dated by.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ASSERT_EQ(rename(file.c_str(), (folder / "moved").c_str()), 0);
            WriteFile(file, "another", 0400);
        }
        if (c.reborn) {
            // Its file system may give the new item the number the lent one had.
            if (lend.birth == 0) {
                std::cout << "Skipped \"" << c.name << "\": the file system keeps no birth times\n";
                continue;
            }
            struct stat now {};
            ASSERT_EQ(stat(file.c_str(), &now), 0);
            lend.device = now.st_dev;
            lend.inode = now.st_ino;
        }
        ASSERT_EQ(chmod(file.c_str(), c.now), 0);
        EXPECT_EQ(PosixCopy::GiveBackNoted(lend), c.result);
        EXPECT_EQ(ModeOf(file), c.after);
    }
}

}  // namespace
