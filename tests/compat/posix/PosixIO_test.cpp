// Tests the shared POSIX helpers: path pieces, whole reads and writes over real files and pipes,
// interrupted calls and hidden temporary names.

#include "compat/posix/PosixIO.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

namespace {

struct PathCase {
    const char* path;
    const char* parent;
    const char* base;
};

TEST(PosixIOTest, ParentAndBaseName)
{
    const PathCase cases[] = {
        {"/a/b/c", "/a/b", "c"}, {"/top", "/", "top"}, {"/", "/", ""}, {"name", "/", "name"}, {"/a/b/", "/a/b", ""},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(PosixIO::ParentOf(c.path), c.parent) << c.path;
        EXPECT_EQ(PosixIO::BaseNameOf(c.path), c.base) << c.path;
    }
    EXPECT_EQ(PosixIO::JoinPath("/", "x"), "/x");
    EXPECT_EQ(PosixIO::JoinPath("/a", "x"), "/a/x");
    EXPECT_EQ(PosixIO::JoinPath(PosixIO::ParentOf("/a/b"), PosixIO::BaseNameOf("/a/b")), "/a/b");
}

TEST(PosixIOTest, RetryInterruptedRepeatsOnlyInterruptedCalls)
{
    int calls = 0;
    EXPECT_EQ(PosixIO::RetryInterrupted([&] {
                  errno = ++calls < 3 ? EINTR : 0;
                  return calls < 3 ? -1 : 7;
              }),
              7);
    EXPECT_EQ(calls, 3);
    calls = 0;
    EXPECT_EQ(PosixIO::RetryInterrupted([&] {
                  ++calls;
                  errno = EBADF;
                  return -1;
              }),
              -1);
    EXPECT_EQ(calls, 1);
}

// A pipe takes only part of a large write at a time: every byte must still arrive, in order.
TEST(PosixIOTest, WriteAllAndReadToEndCarryEveryByteThroughAPipe)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::string sent(1 << 20, '\0');
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = char(i * 31 + i / 7);
    std::string received;
    int readError = -1;
    std::thread reader([&] { readError = PosixIO::ReadToEnd(ends[0], received); });
    EXPECT_EQ(PosixIO::WriteAll(ends[1], sent.data(), sent.size()), 0);
    close(ends[1]);
    reader.join();
    close(ends[0]);
    EXPECT_EQ(readError, 0);
    EXPECT_TRUE(received == sent);
}

TEST(PosixIOTest, WholeFileAndOffsetsRoundTripAndReportErrors)
{
    char folder[] = "/tmp/posixio-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = PosixIO::JoinPath(folder, "data");
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_NE(fd, -1);
    size_t done = 0;
    EXPECT_EQ(PosixIO::WriteAllAt(fd, "worldhello", 10, 0, done), 0);
    EXPECT_EQ(done, 10u);
    char buffer[16] = {};
    // A read past the end stops at the end without an error.
    EXPECT_EQ(PosixIO::ReadFullyAt(fd, buffer, sizeof buffer, 5, done), 0);
    EXPECT_EQ(std::string(buffer, done), "hello");
    EXPECT_EQ(PosixIO::WriteAllAt(-1, "x", 1, 0, done), EBADF);
    EXPECT_EQ(PosixIO::CloseDescriptor(fd), 0);

    std::string contents = "stale";
    EXPECT_EQ(PosixIO::ReadWholeFile(path, contents), 0);
    EXPECT_EQ(contents, "worldhello");
    EXPECT_EQ(PosixIO::ReadWholeFile(PosixIO::JoinPath(folder, "missing"), contents), ENOENT);
    EXPECT_TRUE(contents.empty());
    // A folder opens but cannot be read: the failure is reported, not taken for an empty file.
    contents = "stale";
    EXPECT_EQ(PosixIO::ReadWholeFile(folder, contents), EISDIR);
    EXPECT_TRUE(contents.empty());
    unlink(path.c_str());
    rmdir(folder);
}

TEST(PosixIOTest, RandomHiddenNamesHaveTheirShapeAndDiffer)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string name = PosixIO::RandomHiddenName(".t-", 8, ".tmp");
        ASSERT_EQ(name.size(), 15u);
        EXPECT_EQ(name.compare(0, 3, ".t-"), 0);
        EXPECT_EQ(name.compare(11, 4, ".tmp"), 0);
        EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789", 3), 11u) << name;
        seen.insert(name);
    }
    EXPECT_EQ(seen.size(), 100u);
}

// The mask this program started with, taken while nothing else runs.
const mode_t kMaskAtStart = [] {
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}();

// Without /proc the mask is the one taken at start: reading it never changes it, so the files
// another thread creates meanwhile always get the process's own mask.
TEST(PosixIOTest, WithoutProcTheUmaskIsTheOneTakenAtStartAndReadingItChangesNothing)
{
    const int status = test_support::RunInChild([] {
        // A mount namespace of its own, with nothing on /proc.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
            return 77;
        char folder[] = "/tmp/posixio-umask-XXXXXX";
        if (!mkdtemp(folder))
            return 3;
        const std::string file = std::string(folder) + "/made";
        umask(0);
        std::atomic<bool> done{false};
        std::atomic<bool> stale{false};
        std::thread reader([&] {
            while (!done)
                stale = stale || PosixIO::CurrentUmask() != kMaskAtStart;
        });
        bool widerMask = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (int i = 0; i < 20000 && !widerMask && std::chrono::steady_clock::now() < deadline; ++i) {
            const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            struct stat st;
            widerMask = fd < 0 || fstat(fd, &st) != 0 || (st.st_mode & 0777) != 0666;
            close(fd);
            unlink(file.c_str());
        }
        done = true;
        reader.join();
        rmdir(folder);
        return widerMask ? 1 : stale ? 2 : 0;
    });
    if (status == 77)
        GTEST_SKIP() << "no mount namespace of its own here";
    EXPECT_EQ(status, 0);
}

}  // namespace
