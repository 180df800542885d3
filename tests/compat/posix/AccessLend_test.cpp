// Tests the lend of an owner's access: noted in the book in use before the mode changes and taken
// out once given back, a lend of this run given back only while the item still has the mode lent,
// and a noted lend given back later only to the item lent, while it still has the mode lent. The
// owner's own change while an item is lent is made here at the moment the lend's change is done.

#include "compat/posix/AccessLend.h"

#include <dirent.h>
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

#include "compat/posix/ItemCopy.h"
#include "compat/posix/ItemIdentity.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/OwnersModeChange.h"
#include "tests/support/TempFolder.h"

BRIVEL_TEST_MODE_CHANGES_SEEN()

namespace {

using test_support::ModeOf;
using test_support::ownersModeChange;
using test_support::OwnersModeChange;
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
        ASSERT_EQ(PosixCopy::GiveBack(item, lend), PosixCopy::GiveBackResult::GivenBack);
    }
    close(item);
    EXPECT_EQ(ModeOf(file), 0200u);
    EXPECT_EQ(book.events, (std::vector<std::string>{"lending " + file + " while " + std::to_string(0200),
                                                     "given back " + file + " while " + std::to_string(0200)}));
}

// A lend that is not in the book is not made: not when the book cannot keep it, and not for an
// item whose path the kernel cannot name, which no note could lead a later run back to.
TEST(AccessLendTest, ALendThatCannotBeNotedIsNotMade)
{
    class RefusingBook : public RecordingBook {
    public:
        int Lending(const PosixCopy::Lend& lend) override
        {
            RecordingBook::Lending(lend);
            return EROFS;
        }
    };
    TempFolder folder;
    // Below 30 folders of 200-byte names: longer than any path the kernel takes.
    const std::string name(200, 'd');
    int deep = open(folder.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < 30; ++level) {
        ASSERT_EQ(mkdirat(deep, name.c_str(), 0700), 0);
        const int below = openat(deep, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(deep);
        deep = below;
        ASSERT_GE(deep, 0);
    }
    const int made = openat(deep, "private", O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0200);
    ASSERT_GE(made, 0);
    close(made);
    WriteFile(folder / "near", "x", 0200);
    struct Case {
        const char* name;
        int item;
        bool refuses;
        int error;
    };
    const Case cases[] = {
        {"the book refuses", open((folder / "near").c_str(), O_PATH | O_CLOEXEC), true, EROFS},
        {"a path longer than the kernel names", openat(deep, "private", O_PATH | O_CLOEXEC), false, ENAMETOOLONG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(c.item, 0);
        RefusingBook refusing;
        RecordingBook recording;
        PosixCopy::LendBook& book = c.refuses ? static_cast<PosixCopy::LendBook&>(refusing) : recording;
        const PosixCopy::LendBookInUse inUse(book);
        PosixCopy::Lend lend;
        EXPECT_EQ(PosixCopy::LendAccess(c.item, S_IRUSR, lend), c.error);
        struct stat status {};
        ASSERT_EQ(fstat(c.item, &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0200u);
        EXPECT_TRUE(recording.events.empty());
        close(c.item);
    }
    close(deep);
}

// After the process that lent ended: given back only where the item is the one lent by its whole
// identity and still has the mode lent; anything else there stays as it is, and an item no noted
// identity tells apart is not given anything either.
TEST(AccessLendTest, ANotedLendIsGivenBackOnlyToTheItemLentWhileItIsStillLent)
{
    enum Noted { AsLent, NewNumbers, NewNumbersAndBirth, NoHandle, NoIdentity };
    struct Case {
        const char* name;
        mode_t now;     // the item's mode when the later run looks
        bool replaced;  // another item took the path
        Noted noted;    // what of the identity the note holds
        PosixCopy::GiveBackResult result;
        mode_t after;
    };
    using Result = PosixCopy::GiveBackResult;
    const Case cases[] = {
        {"still lent", 0400, false, AsLent, Result::GivenBack, 0000},
        {"given back before the kill", 0000, false, AsLent, Result::WasBack, 0000},
        {"changed by its owner since", 0640, false, AsLent, Result::Changed, 0640},
        {"another item in its place", 0400, true, AsLent, Result::Gone, 0400},
        {"another item in its place with the inode lent", 0400, true, NewNumbers, Result::Gone, 0400},
        // Made within the clock tick the lent one was removed in: only its handle tells it.
        {"another item with the inode and birth lent", 0400, true, NewNumbersAndBirth, Result::Gone, 0400},
        {"a note written before handles were kept", 0400, false, NoHandle, Result::Unknown, 0400},
        {"a note without an identity", 0400, false, NoIdentity, Result::Unknown, 0400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string file = folder / "private";
        WriteFile(file, "x", 0000);
        PosixCopy::ItemIdentity lent;
        ASSERT_EQ(PosixCopy::IdentityAt(AT_FDCWD, file.c_str(), lent), 0);
        if (lent.birth == 0 || lent.handle.empty()) {
            std::cout << "Skipped \"" << c.name << "\": the file system keeps no birth times or handles\n";
            continue;
        }
        PosixCopy::Lend lend;
        lend.path = file;
        lend.device = lent.device;
        lend.inode = lent.inode;
        lend.birth = lent.birth;
        lend.handle = lent.handle;
        lend.mode = 0000;
        lend.lent = 0400;
        if (c.replaced) {
            // Made later than a tick of the clock files are dated by.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ASSERT_EQ(rename(file.c_str(), (folder / "moved").c_str()), 0);
            WriteFile(file, "another", 0400);
        }
        // Its file system may give the new item the numbers, and the birth, the lent one had.
        PosixCopy::ItemIdentity there;
        ASSERT_EQ(PosixCopy::IdentityAt(AT_FDCWD, file.c_str(), there), 0);
        if (c.noted == NewNumbers || c.noted == NewNumbersAndBirth) {
            lend.device = there.device;
            lend.inode = there.inode;
        }
        if (c.noted == NewNumbersAndBirth)
            lend.birth = there.birth;
        if (c.noted == NoHandle || c.noted == NoIdentity)
            lend.handle.clear();
        if (c.noted == NoIdentity)
            lend.birth = 0;
        ASSERT_EQ(chmod(file.c_str(), c.now), 0);
        EXPECT_EQ(PosixCopy::GiveBackNoted(lend), c.result);
        EXPECT_EQ(ModeOf(file), c.after);
    }
}

// The owner closes a 0266 file to 0600 while its read access is lent (0666): every give-back of
// this run leaves it 0600, says so, and keeps the lend in the book, which was not told it is back.
TEST(AccessLendTest, AGiveBackAfterTheOwnersChangeLeavesTheOwnersMode)
{
    enum Road { ThroughTheDescriptor, CopysOpen };
    const std::pair<Road, const char*> roads[] = {{ThroughTheDescriptor, "through the descriptor"},
                                                  {CopysOpen, "the copy's open"}};
    for (const auto& road : roads) {
        SCOPED_TRACE(road.second);
        TempFolder folder;
        ASSERT_EQ(chown(folder.Path().c_str(), test_support::kNobody, test_support::kNobody), 0);
        const std::string file = folder / "private";
        WriteFile(file, "x", 0266);
        ASSERT_EQ(chown(file.c_str(), test_support::kNobody, test_support::kNobody), 0);
        // The owner may not read it, so the copy lends; a child, as the interposed change is.
        const int status = test_support::RunAsNobody([&] {
            RecordingBook book;
            const PosixCopy::LendBookInUse inUse(book);
            ownersModeChange = OwnersModeChange{true, 0666, 0600, file};
            if (road.first == ThroughTheDescriptor) {
                const int item = open(file.c_str(), O_PATH | O_CLOEXEC);
                PosixCopy::Lend lend;
                if (item < 0 || PosixCopy::LendAccess(item, S_IRUSR, lend) != 0)
                    return 2;
                if (PosixCopy::GiveBack(item, lend) != PosixCopy::GiveBackResult::Changed)
                    return 3;
                close(item);
            } else {
                const int at = open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                PosixCopy::Source source;
                if (at < 0 || source.Open(at, "private", DT_UNKNOWN) != 0)
                    return 4;
                close(at);
            }
            if (ownersModeChange.armed)
                return 5;
            return book.events.size() == 1 && book.events[0].rfind("lending ", 0) == 0 ? 0 : 6;
        });
        EXPECT_EQ(status, 0) << "3: not refused; 5: nothing lent; 6: the book was told it is back";
        EXPECT_EQ(ModeOf(file), 0600u);
    }
}

}  // namespace
