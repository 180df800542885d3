// Sources that change while they are copied, through every road that copies a file: the copy is
// the file as it is once nobody changed it meanwhile, dated as that, never a part of it dated as
// the whole. The change is made at a known point: the first read of the file's data, taken here
// on its way to the kernel; a file cut short whose times follow late is shown so by its looks.

#include <dlfcn.h>
#include <limits.h>

#include "fileops/AppleFiles.h"
#include "FileHandlerFixture.h"

namespace filehandler_test {
namespace {

// The file changed at the first read of its data, and how.
struct PlannedChange {
    std::string path;
    off_t grow = 0;          // bytes appended
    off_t shrinkTo = -1;     // or the size it is cut to
    time_t changedAt = 0;    // its modification time once changed
    bool everyTime = false;  // at the first read of each attempt, not only of the first
    int undatedLooks = 0;    // looks at the changed file that still show the times from before
    struct statx before {};
};
PlannedChange planned;
bool changeArmed = false;

std::string pathOfDescriptor(int fd)
{
    char path[PATH_MAX];
    const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

void changeBeforeReading(int fd)
{
    if (!changeArmed || pathOfDescriptor(fd) != planned.path)
        return;
    // Again at the next attempt's first read, which starts at the beginning.
    changeArmed = planned.everyTime;
    ASSERT_EQ(statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &planned.before), 0);
    if (planned.shrinkTo >= 0) {
        ASSERT_EQ(truncate(planned.path.c_str(), planned.shrinkTo), 0);
    } else {
        const int writer = open(planned.path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        const std::string more(size_t(planned.grow), 'g');
        ASSERT_EQ(write(writer, more.data(), more.size()), ssize_t(more.size()));
        close(writer);
    }
    struct stat changed;
    ASSERT_EQ(stat(planned.path.c_str(), &changed), 0);
    planned.changedAt = changed.st_mtim.tv_sec;
}

// A file cut short has its size at once and its times once its blocks are freed.
void showTimesFromBefore(int fd, const char* name, int flags, struct statx* look)
{
    if (planned.undatedLooks <= 0 || planned.changedAt == 0 || (flags & AT_EMPTY_PATH) == 0 || *name != 0 ||
        pathOfDescriptor(fd) != planned.path)
        return;
    --planned.undatedLooks;
    look->stx_mtime = planned.before.stx_mtime;
    look->stx_ctime = planned.before.stx_ctime;
}

template <typename Function>
Function nextDefinition(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace
}  // namespace filehandler_test

extern "C" {

ssize_t copy_file_range(int in, loff_t* inAt, int out, loff_t* outAt, size_t length, unsigned flags)
{
    filehandler_test::changeBeforeReading(in);
    return filehandler_test::nextDefinition<ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned)>(
        "copy_file_range")(in, inAt, out, outAt, length, flags);
}

// Between file systems the copy reads.
ssize_t pread(int fd, void* bytes, size_t length, off_t at)
{
    filehandler_test::changeBeforeReading(fd);
    return filehandler_test::nextDefinition<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, bytes, length, at);
}

int statx(int fd, const char* name, int flags, unsigned mask, struct statx* look)
{
    const int result = filehandler_test::nextDefinition<int (*)(int, const char*, int, unsigned, struct statx*)>(
        "statx")(fd, name, flags, mask, look);
    if (result == 0)
        filehandler_test::showTimesFromBefore(fd, name, flags, look);
    return result;
}

}  // extern "C"

namespace filehandler_test {
namespace {

using FileHandlerCopyChangesTest = FileHandlerTest;

constexpr size_t kFirstSize = 100000;

using RoadCopy = std::function<bool(RecordingHandler&, const std::string& from, const std::string& to)>;
struct Road {
    const char* name;
    bool folder;  // the file is copied inside its folder
    RoadCopy copy;
};

TEST_F(FileHandlerCopyChangesTest, AFileThatChangesWhileCopiedArrivesAsItIsThenAndDatedSo)
{
    const std::vector<Road> roads = {
        {"copyFile", false,
         [](RecordingHandler& handler, const std::string& from, const std::string& to) {
             return handler.copyFile(q(from), q(to), nullptr, nullptr, nullptr);
         }},
        {"copyFolder with plain folders", true,
         [](RecordingHandler& handler, const std::string& from, const std::string& to) {
             return handler.copyFolder(q(from), q(to), nullptr, nullptr, nullptr, true);
         }},
        {"copyFolder in one call", true,
         [](RecordingHandler& handler, const std::string& from, const std::string& to) {
             return handler.copyFolder(q(from), q(to), nullptr, nullptr, nullptr, false);
         }},
        {"AppleFiles::copyFile", false,
         [](RecordingHandler&, const std::string& from, const std::string& to) {
             QString error;
             const size_t slash = to.rfind('/');
             return AppleFiles::copyFile(q(from), q(to.substr(0, slash)), q(to.substr(slash + 1)), &error);
         }},
        {"a file moved across file systems", false,
         [](RecordingHandler& handler, const std::string& from, const std::string& to) {
             return handler.rename(q(from), q(to), true, nullptr, true);
         }},
        {"a folder moved across file systems", true,
         [](RecordingHandler& handler, const std::string& from, const std::string& to) {
             return handler.rename(q(from), q(to), true, nullptr, true);
         }},
    };
    int round = 0;
    for (const Road& road : roads) {
        for (const int undatedLooks : {-1, 0, 2}) {
            const bool grows = undatedLooks < 0;
            SCOPED_TRACE(std::string(road.name) + (grows ? ", growing" : ", shrinking") +
                         (undatedLooks > 0 ? ", dated late" : ""));
            const std::string tag = std::to_string(round++);
            const std::string folder = path("from" + tag);
            ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
            const std::string file = folder + "/data.bin";
            writeFile(file, std::string(kFirstSize, 'a'));
            const struct timespec old[2] = {{kOldDate, 0}, {kOldDate, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), old, 0), 0);
            planned = PlannedChange{file, grows ? off_t(1048576) : 0, grows ? -1 : off_t(kFirstSize / 2)};
            planned.undatedLooks = undatedLooks;
            changeArmed = true;
            const std::string expected =
                grows ? std::string(kFirstSize, 'a') + std::string(1048576, 'g') : std::string(kFirstSize / 2, 'a');

            RecordingHandler handler;
            const std::string from = road.folder ? folder : file;
            const std::string to = shm + "/to" + tag;
            ASSERT_TRUE(road.copy(handler, from, to)) << handler.dump();
            EXPECT_FALSE(changeArmed) << "the file was never read";
            EXPECT_LE(planned.undatedLooks, 0) << "the file was looked at fewer times than planned";
            const std::string copy = road.folder ? to + "/data.bin" : to;
            EXPECT_EQ(readFile(copy).size(), expected.size());
            EXPECT_TRUE(readFile(copy) == expected);
            struct stat arrived;
            ASSERT_EQ(lstat(copy.c_str(), &arrived), 0);
            // Dated as what it holds: the change dated the source, the copy carries that date.
            EXPECT_EQ(arrived.st_mtim.tv_sec, planned.changedAt);
        }
        // A file that changes at every attempt fails the copy, named, and nothing arrives.
        SCOPED_TRACE(std::string(road.name) + ", changing at every attempt");
        const std::string tag = std::to_string(round++);
        const std::string folder = path("from" + tag);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        const std::string file = folder + "/data.bin";
        writeFile(file, std::string(kFirstSize, 'a'));
        planned = PlannedChange{file, 4096, -1, 0, true};
        changeArmed = true;
        RecordingHandler handler;
        const std::string to = shm + "/to" + tag;
        EXPECT_FALSE(road.copy(handler, road.folder ? folder : file, to));
        changeArmed = false;
        EXPECT_FALSE(exists(to));
        if (std::string(road.name) != "AppleFiles::copyFile") {
            EXPECT_NE(handler.dump().find("data.bin"), std::string::npos) << handler.dump();
        }
    }
}

// A file cut short whose times never follow is a change that does not end: the copy fails, named.
TEST_F(FileHandlerCopyChangesTest, AFileCutShortWhoseTimesNeverFollowFailsTheCopy)
{
    const std::string file = path("cut.bin");
    writeFile(file, std::string(kFirstSize, 'a'));
    planned = PlannedChange{file, 0, 0};
    planned.undatedLooks = INT_MAX;
    changeArmed = true;
    RecordingHandler handler;
    const std::string to = shm + "/cut.bin";
    EXPECT_FALSE(handler.copyFile(q(file), q(to), nullptr, nullptr, nullptr));
    planned.undatedLooks = 0;
    EXPECT_FALSE(exists(to));
    EXPECT_NE(handler.dump().find("cut.bin"), std::string::npos) << handler.dump();
}

}  // namespace
}  // namespace filehandler_test
