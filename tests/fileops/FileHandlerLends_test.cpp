// The owner's access lent for an operation goes back to the item lent and to no other: a source
// replaced by a fresh private item while it is copied, moved or removed leaves that item its own
// mode, whatever mode was lent; and a copy carries its source's own mode, never one lent.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include "tests/support/ChildProcess.h"
#include "FileHandlerFixture.h"

namespace filehandler_test {
namespace {

using FileHandlerLendsTest = FileHandlerTest;

// Sets or clears a folder's immutable flag through its descriptor (no shell: the caller may be
// root only by its effective user).
bool flagImmutable(const std::string& folder, bool on)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    const bool set =
        fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
        (flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0)
        close(fd);
    return set;
}

// A source of the mode given, nobody's: a file, or a folder holding one.
void makeSource(const std::string& source, bool folder, mode_t mode)
{
    if (folder) {
        ASSERT_EQ(mkdir(source.c_str(), 0700), 0);
        writeFile(source + "/inner", "inner", 0600);
        ASSERT_EQ(chown((source + "/inner").c_str(), test_support::kNobody, test_support::kNobody), 0);
    } else {
        writeFile(source, "data", 0600);
    }
    ASSERT_EQ(chown(source.c_str(), test_support::kNobody, test_support::kNobody), 0);
    ASSERT_EQ(chmod(source.c_str(), mode), 0);
}

TEST_F(FileHandlerLendsTest, ASourceReplacedWhileItIsLentKeepsItsOwnModeAndSoDoesTheFreshItem)
{
    enum Road { Copy, CopyAddPrefix, FailedRename, FailedRemove };
    struct Case {
        const char* name;
        Road road;
        mode_t mode;  // the source's own; the owner lacks read, so it is lent
        bool folder;
    };
    std::vector<Case> cases;
    for (const auto& road :
         {std::make_pair(Copy, "copy"), std::make_pair(CopyAddPrefix, "copyAddPrefix"),
          std::make_pair(FailedRename, "failed rename"), std::make_pair(FailedRemove, "failed remove")}) {
        for (const mode_t mode : {mode_t(0200), mode_t(0266), mode_t(0300), mode_t(0377)}) {
            // A folder is lent its access by the removal itself, under its hidden name.
            const bool folder = (mode & S_IXUSR) != 0;
            if (!(road.first == FailedRemove && folder))
                cases.push_back({road.second, road.first, mode, folder});
        }
    }
    ASSERT_EQ(chown(root.c_str(), test_support::kNobody, test_support::kNobody), 0);
    int round = 0;
    for (const Case& c : cases) {
        const std::string dir = path("dir" + std::to_string(round++));
        SCOPED_TRACE(std::string(c.name) + " of a " + (c.folder ? "folder " : "file ") + std::to_string(c.mode));
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        const std::string source = dir + "/source";
        const std::string original = dir + "/original";
        ASSERT_EQ(chown(dir.c_str(), test_support::kNobody, test_support::kNobody), 0);
        makeSource(source, c.folder, c.mode);
        if (HasFatalFailure())
            return;
        if (c.road == FailedRemove && !flagImmutable(dir, true))
            GTEST_SKIP() << "the file system here does not keep the immutable flag";
        // A fresh private item of the same kind takes the source's name.
        const auto replace = [&] {
            if (rename(source.c_str(), original.c_str()) != 0)
                return false;
            const int made = c.folder ? mkdir(source.c_str(), 0700)
                                      : open(source.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
            if (!c.folder && made >= 0)
                close(made);
            return made >= 0 && chown(source.c_str(), test_support::kNobody, test_support::kNobody) == 0;
        };
        // Nobody, who owns the items, keeps root as its saved user to flip the folder's flag.
        const int status = test_support::RunInChild([&] {
            if (setresgid(test_support::kNobody, test_support::kNobody, 0) != 0 ||
                setresuid(test_support::kNobody, test_support::kNobody, 0) != 0)
                return 250;
            RecordingHandler handler;
            bool replaced = false;
            handler.onHook = [&] { replaced = replaced || replace(); };
            handler.onWait = [&] {
                if (replaced || seteuid(0) != 0)
                    return;
                replaced = flagImmutable(dir, false) && replace() && flagImmutable(dir, true);
                if (seteuid(test_support::kNobody) != 0)
                    replaced = false;
            };
            bool done = false;
            switch (c.road) {
            case Copy:
                done = handler.copy(q(source), q(dir + "/copy"), nullptr);
                break;
            case CopyAddPrefix:
                done = handler.copyAddPrefix(q(source), q(dir + "/copy"), nullptr);
                break;
            case FailedRename:
                done = !handler.rename(q(source), q(dir + "/missing/target"), true, nullptr, false);
                break;
            case FailedRemove:
                done = !handler.remove(q(source), true);
                break;
            }
            return done && replaced ? 0 : 1;
        });
        EXPECT_EQ(status, 0);
        if (c.road == FailedRemove) {
            ASSERT_TRUE(flagImmutable(dir, false));
        }
        EXPECT_EQ(modeOf(source), c.folder ? 0700u : 0600u);
        EXPECT_EQ(modeOf(original), c.mode);
    }
}

// A move across volumes copies the item: the copy carries its own mode, never the one lent for the
// move, by either road, and the item lent goes with the move.
TEST_F(FileHandlerLendsTest, AMoveAcrossVolumesCarriesTheItemsOwnMode)
{
    struct Case {
        const char* name;
        mode_t mode;
        bool folder;
        bool byCopy;  // the handler's copy, else the platform's move
    };
    const Case cases[] = {{"file by copy", 0200, false, true},
                          {"folder by copy", 0300, true, true},
                          {"file by the platform", 0200, false, false},
                          {"folder by the platform", 0300, true, false}};
    for (const std::string& folder : {root, shm})
        ASSERT_EQ(chown(folder.c_str(), test_support::kNobody, test_support::kNobody), 0);
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = path("source" + std::to_string(round));
        const std::string target = shm + "/target" + std::to_string(round++);
        makeSource(source, c.folder, c.mode);
        if (HasFatalFailure())
            return;
        const int status = test_support::RunAsNobody([&] {
            RecordingHandler handler;
            return handler.rename(q(source), q(target), true, nullptr, c.byCopy) ? 0 : 1;
        });
        EXPECT_EQ(status, 0);
        EXPECT_FALSE(exists(source));
        EXPECT_EQ(modeOf(target), c.mode);
    }
}

}  // namespace
}  // namespace filehandler_test
