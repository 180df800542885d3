// Sources that change while they are copied, through every road that copies a file: the copy is
// one whole version of the file dated as that version, or fails named; never a part of it dated as
// the whole. Without a lease (refused here on its way to the kernel) a change is made at a known
// read of the file's data, taken here on its way to the kernel; a file cut short whose times follow
// late is shown so by its looks. Under the kernel's read lease, writers of other threads make their
// changes: through a shared mapping, by one write held half-way, or while the copy reads.

#include <dlfcn.h>
#include <limits.h>
#include <linux/userfaultfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <thread>

#include "tests/support/Polling.h"

#include "fileops/AppleFiles.h"
#include "FileHandlerFixture.h"

namespace filehandler_test {
namespace {

// The file changed at the first read of its data (from offset `at` on), and how.
struct PlannedChange {
    std::string path;
    off_t grow = 0;          // bytes appended
    off_t shrinkTo = -1;     // or the size it is cut to
    time_t changedAt = 0;    // its modification time once changed
    bool everyTime = false;  // at the first read of each attempt, not only of the first
    int undatedLooks = 0;    // looks at the changed file that still show the times from before
    struct statx before {};
    struct timespec changedTime {};
    off_t at = 0;
    std::function<void(int fd)> change{};  // in place of growing or cutting, given the copy's descriptor
};
PlannedChange planned;
bool changeArmed = false;
// The error the lease on the planned file is refused with before it reaches the kernel (no lease
// to be had), 0 to ask the kernel.
int leaseRefusedWith = 0;
// Once, where the kernel refuses the lease because a writer has the file open.
std::function<void()> onLeaseRefused;
// Once, before anything is removed: a writer ends before its file is taken away.
std::function<void()> beforeRemoval;
// At each read of the planned file past the change, with its offset.
std::function<void(off_t at)> onLaterRead;
// Refusals of the lease to the copy while it still held one on the file: a writer waits on that.
int refusedWhileHolding = 0;

std::string pathOfDescriptor(int fd)
{
    char path[PATH_MAX];
    const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

void changeBeforeReading(int fd, off_t at)
{
    if (!changeArmed && onLaterRead && at > planned.at && pathOfDescriptor(fd) == planned.path)
        onLaterRead(at);
    if (!changeArmed || at < planned.at || pathOfDescriptor(fd) != planned.path)
        return;
    // Again at the next attempt's first read, which starts at the beginning.
    changeArmed = planned.everyTime;
    ASSERT_EQ(statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &planned.before), 0);
    if (planned.change) {
        planned.change(fd);
    } else if (planned.shrinkTo >= 0) {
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
    planned.changedTime = changed.st_mtim;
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

template <typename Hook>
void runOnce(Hook& hook)
{
    if (!hook)
        return;
    const auto once = std::move(hook);
    hook = nullptr;
    once();
}

// Whether the kernel lists a lease on the open file.
bool LeaseListed(int fd)
{
    struct stat status;
    if (fstat(fd, &status) != 0)
        return false;
    char item[64];
    snprintf(item, sizeof item, " %02x:%02x:%llu ", major(status.st_dev), minor(status.st_dev),
             static_cast<unsigned long long>(status.st_ino));
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);)
        if (line.find(" LEASE ") != std::string::npos && line.find(item) != std::string::npos)
            return true;
    return false;
}

int askLease(const char* real, int fd, int command, void* argument)
{
    const bool lease = command == F_SETLEASE && reinterpret_cast<intptr_t>(argument) == F_RDLCK &&
                       !planned.path.empty() && pathOfDescriptor(fd) == planned.path;
    if (lease && leaseRefusedWith != 0) {
        errno = leaseRefusedWith;
        return -1;
    }
    const int result = nextDefinition<int (*)(int, int, ...)>(real)(fd, command, argument);
    if (lease && result != 0 && errno == EAGAIN) {
        refusedWhileHolding += LeaseListed(fd) ? 1 : 0;
        runOnce(onLeaseRefused);
        errno = EAGAIN;
    }
    return result;
}

}  // namespace
}  // namespace filehandler_test

extern "C" {

ssize_t copy_file_range(int in, loff_t* inAt, int out, loff_t* outAt, size_t length, unsigned flags)
{
    filehandler_test::changeBeforeReading(in, inAt != nullptr ? off_t(*inAt) : lseek(in, 0, SEEK_CUR));
    return filehandler_test::nextDefinition<ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned)>(
        "copy_file_range")(in, inAt, out, outAt, length, flags);
}

// Between file systems the copy reads.
ssize_t pread(int fd, void* bytes, size_t length, off_t at)
{
    filehandler_test::changeBeforeReading(fd, at);
    return filehandler_test::nextDefinition<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, bytes, length, at);
}

// Through fcntl, or fcntl64 where offsets are made 64 bits wide on request.
#define ASK_LEASE_THROUGH(name)                                                                                        \
    int name(int fd, int command, ...)                                                                                 \
    {                                                                                                                  \
        va_list arguments;                                                                                             \
        va_start(arguments, command);                                                                                  \
        void* argument = va_arg(arguments, void*);                                                                     \
        va_end(arguments);                                                                                             \
        return filehandler_test::askLease(#name, fd, command, argument);                                               \
    }
ASK_LEASE_THROUGH(fcntl)
ASK_LEASE_THROUGH(fcntl64)
#undef ASK_LEASE_THROUGH

int unlinkat(int folder, const char* name, int flags)
{
    filehandler_test::runOnce(filehandler_test::beforeRemoval);
    return filehandler_test::nextDefinition<int (*)(int, const char*, int)>("unlinkat")(folder, name, flags);
}

int unlink(const char* name)
{
    filehandler_test::runOnce(filehandler_test::beforeRemoval);
    return filehandler_test::nextDefinition<int (*)(const char*)>("unlink")(name);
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

// Every hook disarmed after each test; the lease refused unless a test asks the kernel.
class FileHandlerCopyChangesTest : public FileHandlerTest {
protected:
    void SetUp() override
    {
        FileHandlerTest::SetUp();
        leaseRefusedWith = EINVAL;
    }
    void TearDown() override
    {
        changeArmed = false;
        planned = PlannedChange{};
        leaseRefusedWith = 0;
        onLeaseRefused = nullptr;
        beforeRemoval = nullptr;
        onLaterRead = nullptr;
        FileHandlerTest::TearDown();
    }
};

constexpr size_t kFirstSize = 100000;
// The copy reads 128 KiB at a time between file systems: this is three such buffers.
constexpr off_t kBuffer = 131072;
constexpr size_t kThreeBuffers = 3 * size_t(kBuffer);

using RoadCopy = std::function<bool(RecordingHandler&, const std::string& from, const std::string& to)>;
struct Road {
    const char* name;
    bool folder;  // the file is copied inside its folder
    RoadCopy copy;
};

const std::vector<Road>& copyRoads()
{
    static const std::vector<Road> roads = {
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
    return roads;
}

// A new folder holding data.bin: `size` bytes of 'a', dated long ago.
void makeOldFileIn(const std::string& folder, size_t size)
{
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string file = folder + "/data.bin";
    writeFile(file, std::string(size, 'a'));
    const struct timespec old[2] = {{kOldDate, 0}, {kOldDate, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), old, 0), 0);
}

TEST_F(FileHandlerCopyChangesTest, AFileThatChangesWhileCopiedArrivesAsItIsThenAndDatedSo)
{
    const std::vector<Road>& roads = copyRoads();
    int round = 0;
    for (const Road& road : roads) {
        for (const int undatedLooks : {-1, 0, 2}) {
            const bool grows = undatedLooks < 0;
            SCOPED_TRACE(std::string(road.name) + (grows ? ", growing" : ", shrinking") +
                         (undatedLooks > 0 ? ", dated late" : ""));
            const std::string tag = std::to_string(round++);
            const std::string folder = path("from" + tag);
            ASSERT_NO_FATAL_FAILURE(makeOldFileIn(folder, kFirstSize));
            const std::string file = folder + "/data.bin";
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

::testing::AssertionResult SameTime(const struct timespec& a, const struct timespec& b)
{
    if (a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a.tv_sec << "." << a.tv_nsec << " is not " << b.tv_sec << "." << b.tv_nsec;
}

// Without a lease only the look after each pass sees a change made while the copy read the file:
// by its status-change time where a rewrite at its size put its times back, and the pass made
// again starts from an empty copy where the file was cut short after the first buffer.
TEST_F(FileHandlerCopyChangesTest, WithoutALeaseTheLookAfterEachPassSeesAChangeMadeDuringIt)
{
    struct Case {
        const char* name;
        int refusal;  // why no lease is had
        std::function<void(const std::string& file)> change;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"rewritten at its size with its times put back", EACCES,
         [](const std::string& file) {
             const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             const std::string rewritten(kThreeBuffers, 'b');
             EXPECT_EQ(pwrite(fd, rewritten.data(), rewritten.size(), 0), ssize_t(rewritten.size()));
             close(fd);
             const struct timespec times[2] = {
                 {0, UTIME_OMIT}, {time_t(planned.before.stx_mtime.tv_sec), long(planned.before.stx_mtime.tv_nsec)}};
             ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
         },
         std::string(kThreeBuffers, 'b')},
        {"cut short", EINVAL, [](const std::string& file) { ASSERT_EQ(truncate(file.c_str(), 1000), 0); },
         std::string(1000, 'a')},
    };
    int round = 0;
    for (const Case& change : cases) {
        for (const Road& road : copyRoads()) {
            SCOPED_TRACE(std::string(road.name) + ", " + change.name);
            const std::string tag = std::to_string(round++);
            const std::string folder = path("from" + tag);
            ASSERT_NO_FATAL_FAILURE(makeOldFileIn(folder, kThreeBuffers));
            const std::string file = folder + "/data.bin";
            leaseRefusedWith = change.refusal;
            planned = PlannedChange{};
            planned.path = file;
            planned.at = kBuffer;
            planned.change = [&](int) { change.change(file); };
            changeArmed = true;

            RecordingHandler handler;
            const std::string to = shm + "/to" + tag;
            ASSERT_TRUE(road.copy(handler, road.folder ? folder : file, to)) << handler.dump();
            EXPECT_FALSE(changeArmed) << "the second buffer was never read";
            const std::string copy = road.folder ? to + "/data.bin" : to;
            const std::string arrived = readFile(copy);
            EXPECT_EQ(arrived.size(), change.expected.size());
            EXPECT_TRUE(arrived == change.expected) << "a mix of versions";
            struct stat status;
            ASSERT_EQ(lstat(copy.c_str(), &status), 0);
            EXPECT_TRUE(SameTime(status.st_mtim, planned.changedTime));
        }
    }
}

// What a writer in another thread does to the copy's source.
class SourceWriter {
public:
    virtual ~SourceWriter() = default;
    // Before the copy begins.
    virtual void Begin(const std::string&) {}
    // At the copy's first read of its second buffer, from `copy`.
    virtual void DuringPass(const std::string&, int /*copy*/) {}
    // Lets the writer end its work (it has the file open until then).
    void End()
    {
        if (!ended_)
            LetGo();
        ended_ = true;
    }

    // Whether the writer has asked for the file and waits for it.
    virtual bool Waiting() const { return false; }

    std::string left;  // the whole version the writer leaves
    struct timespec leftAt {};

protected:
    // Ends the writer's work; its time is taken through its own descriptor, since a move may have
    // taken the file's name by then.
    virtual void LetGo() = 0;
    void TakeTime(int fd)
    {
        struct stat status;
        if (fstat(fd, &status) == 0)
            leftAt = status.st_mtim;
    }

private:
    bool ended_ = false;
};

// Stores through a shared writable mapping: the whole file before the copy, and again at the
// copy's second buffer while still mapped. Stores into pages already written stamp no time.
class MappingWriter : public SourceWriter {
public:
    ~MappingWriter() override { MappingWriter::LetGo(); }
    void Begin(const std::string& file) override
    {
        fd_ = open(file.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd_, 0);
        void* mapped = mmap(nullptr, kThreeBuffers, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        ASSERT_NE(mapped, MAP_FAILED);
        mapped_ = static_cast<char*>(mapped);
        Store('b');
    }
    void DuringPass(const std::string&, int) override
    {
        if (mapped_ != nullptr)
            Store('c');
    }

protected:
    void LetGo() override
    {
        if (fd_ >= 0)
            TakeTime(fd_);
        if (mapped_ != nullptr)
            munmap(mapped_, kThreeBuffers);
        if (fd_ >= 0)
            close(fd_);
        mapped_ = nullptr;
        fd_ = -1;
    }

private:
    void Store(char byte)
    {
        std::memset(mapped_, byte, kThreeBuffers);
        left.assign(kThreeBuffers, byte);
    }

    int fd_ = -1;
    char* mapped_ = nullptr;
};

// One write of a whole new version held half-way: the second half of its buffer is missing, and
// the kernel waits for it (through userfaultfd) until the writer is let go.
class StalledWriter : public SourceWriter {
public:
    explicit StalledWriter(int flags) : flags_(flags) {}
    ~StalledWriter() override
    {
        StalledWriter::LetGo();
        if (faults_ >= 0)
            close(faults_);
        for (char* pages : {buffer_, rest_})
            if (pages != nullptr)
                munmap(pages, kThreeBuffers);
    }
    void Begin(const std::string& file) override
    {
        left.assign(kThreeBuffers, 'b');
        buffer_ = mapAnonymous();
        rest_ = mapAnonymous();
        ASSERT_TRUE(buffer_ != nullptr && rest_ != nullptr);
        std::memcpy(buffer_, left.data(), kHalf);
        std::memcpy(rest_, left.data() + kHalf, kThreeBuffers - kHalf);
        faults_ = int(syscall(SYS_userfaultfd, O_CLOEXEC));
        ASSERT_GE(faults_, 0) << strerror(errno);
        uffdio_api api{};
        api.api = UFFD_API;
        ASSERT_EQ(ioctl(faults_, UFFDIO_API, &api), 0) << strerror(errno);
        uffdio_register missing{};
        missing.range = {uint64_t(uintptr_t(buffer_ + kHalf)), uint64_t(kThreeBuffers - kHalf)};
        missing.mode = UFFDIO_REGISTER_MODE_MISSING;
        ASSERT_EQ(ioctl(faults_, UFFDIO_REGISTER, &missing), 0) << strerror(errno);
        writer_ = std::thread([this, file] {
            const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC | flags_);
            if (fd >= 0) {
                written_ = write(fd, buffer_, kThreeBuffers);
                TakeTime(fd);
                close(fd);
            }
        });
        // The write has reached the missing half.
        uffd_msg fault{};
        ASSERT_EQ(read(faults_, &fault, sizeof fault), ssize_t(sizeof fault)) << strerror(errno);
        ASSERT_EQ(fault.event, UFFD_EVENT_PAGEFAULT);
    }

protected:
    void LetGo() override
    {
        if (!writer_.joinable())
            return;
        uffdio_copy rest{};
        rest.dst = uint64_t(uintptr_t(buffer_ + kHalf));
        rest.src = uint64_t(uintptr_t(rest_));
        rest.len = uint64_t(kThreeBuffers - kHalf);
        EXPECT_EQ(ioctl(faults_, UFFDIO_COPY, &rest), 0) << strerror(errno);
        writer_.join();
        EXPECT_EQ(written_, ssize_t(kThreeBuffers));
    }

private:
    static constexpr size_t kHalf = kThreeBuffers / 2;
    static char* mapAnonymous()
    {
        void* pages = mmap(nullptr, kThreeBuffers, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return pages == MAP_FAILED ? nullptr : static_cast<char*>(pages);
    }

    int flags_;
    int faults_ = -1;
    char* buffer_ = nullptr;
    char* rest_ = nullptr;
    std::thread writer_;
    ssize_t written_ = -1;
};

// Cuts the file to nothing and writes a shorter version while the copy reads a buffer: under a
// lease the writer waits until the copy lets go, which it must do before the next buffer.
class PassWriter : public SourceWriter {
public:
    ~PassWriter() override { PassWriter::LetGo(); }
    bool Waiting() const override { return writer_.joinable() && !done_; }
    void DuringPass(const std::string& file, int copy) override
    {
        left.assign(1000, 'b');
        const bool leased = fcntl(copy, F_GETLEASE) == F_RDLCK;
        writer_ = std::thread([this, file] {
            const int fd = open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd >= 0) {
                written_ = write(fd, left.data(), left.size());
                TakeTime(fd);
                close(fd);
            }
            done_ = true;
        });
        // Until the change is made, or, under the lease, until the writer waits for it.
        EXPECT_TRUE(
            test_support::WaitUntil([&] { return done_ || (leased && fcntl(copy, F_GETLEASE) != F_RDLCK); }, 120000));
    }

protected:
    void LetGo() override
    {
        if (!writer_.joinable())
            return;
        writer_.join();
        EXPECT_EQ(written_, ssize_t(left.size()));
    }

private:
    std::thread writer_;
    std::atomic<bool> done_{false};
    ssize_t written_ = -1;
};

struct Writing {
    const char* name;
    std::function<std::unique_ptr<SourceWriter>()> make;
    off_t at = kBuffer;  // the read its change comes at
};

const std::vector<Writing>& writings()
{
    static const std::vector<Writing> all = {
        {"a writer through a shared mapping", [] { return std::make_unique<MappingWriter>(); }},
        {"cut to nothing and regrown by one write under way", [] { return std::make_unique<StalledWriter>(O_TRUNC); }},
        {"rewritten at its size by one write under way", [] { return std::make_unique<StalledWriter>(0); }},
        {"cut to nothing and regrown while the copy reads", [] { return std::make_unique<PassWriter>(); }},
        {"cut to nothing and regrown while the copy reads its last buffer",
         [] { return std::make_unique<PassWriter>(); }, 2 * kBuffer},
    };
    return all;
}

// Under the kernel's read lease the copy reads the file only while nobody has it open for writing,
// and gives a pass up at once when a writer asks for it: each writer here is let go when the copy
// is refused the lease, and the copy is then the whole version it left, with its time. Sources in
// the folder `place`.
void copyWhileWritten(const std::string& place, const std::string& shm)
{
    leaseRefusedWith = 0;
    int round = 0;
    for (const Writing& writing : writings()) {
        for (const Road& road : copyRoads()) {
            SCOPED_TRACE(std::string(road.name) + ", " + writing.name);
            const std::string tag = std::to_string(round++);
            const std::string folder = place + "/from" + tag;
            ASSERT_NO_FATAL_FAILURE(makeOldFileIn(folder, kThreeBuffers));
            const std::string file = folder + "/data.bin";
            const std::unique_ptr<SourceWriter> writer = writing.make();
            writer->Begin(file);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            planned = PlannedChange{};
            planned.path = file;
            planned.at = writing.at;
            planned.change = [&](int copy) { writer->DuringPass(file, copy); };
            changeArmed = true;
            onLeaseRefused = [&] { writer->End(); };
            beforeRemoval = [&] { writer->End(); };
            int readsWhileWriterWaits = 0;
            onLaterRead = [&](off_t) { readsWhileWriterWaits += writer->Waiting() ? 1 : 0; };
            refusedWhileHolding = 0;

            RecordingHandler handler;
            const std::string to = shm + "/to" + tag;
            const bool copied = road.copy(handler, road.folder ? folder : file, to);
            changeArmed = false;
            onLeaseRefused = nullptr;
            beforeRemoval = nullptr;
            onLaterRead = nullptr;
            writer->End();
            ASSERT_TRUE(copied) << handler.dump();
            // A writer who asked for the file waited for no more than the buffer in hand.
            EXPECT_EQ(readsWhileWriterWaits, 0);
            EXPECT_EQ(refusedWhileHolding, 0) << "the copy waited for a writer that waited for it";
            const std::string copy = road.folder ? to + "/data.bin" : to;
            const std::string arrived = readFile(copy);
            EXPECT_EQ(arrived.size(), writer->left.size());
            EXPECT_TRUE(arrived == writer->left) << "a mix of versions";
            struct stat status;
            ASSERT_EQ(lstat(copy.c_str(), &status), 0);
            EXPECT_TRUE(SameTime(status.st_mtim, writer->leftAt));
            std::system(("rm -rf '" + folder + "' '" + to + "'").c_str());
        }
    }
}

TEST_F(FileHandlerCopyChangesTest, UnderALeaseAFileOnDiskArrivesAsOneWholeVersion)
{
    copyWhileWritten(root, shm);
}

// Stores into a mapping of a tmpfs file stamp no time at all.
TEST_F(FileHandlerCopyChangesTest, UnderALeaseAFileOnTmpfsArrivesAsOneWholeVersion)
{
    const std::string place = path("tmpfs");
    ASSERT_EQ(mkdir(place.c_str(), 0755), 0);
    if (mount("brivel-lease", place.c_str(), "tmpfs", 0, "size=16m") != 0)
        GTEST_SKIP() << "no tmpfs of our own here: " << strerror(errno);
    const std::unique_ptr<const char, void (*)(const char*)> mounted(place.c_str(),
                                                                     [](const char* at) { umount2(at, MNT_DETACH); });
    copyWhileWritten(place, shm);
}

// A writer that keeps the file mapped for writing throughout fails the copy, named, once the copy
// has waited a while for it; nothing arrives.
TEST_F(FileHandlerCopyChangesTest, AFileKeptOpenForWritingFailsTheCopyNamed)
{
    leaseRefusedWith = 0;
    const std::string file = path("kept.bin");
    writeFile(file, std::string(kThreeBuffers, 'a'));
    MappingWriter writer;
    writer.Begin(file);
    planned.path = file;
    planned.at = kBuffer;
    planned.change = [&](int copy) { writer.DuringPass(file, copy); };
    changeArmed = true;
    RecordingHandler handler;
    const std::string to = shm + "/kept.bin";
    EXPECT_FALSE(handler.copyFile(q(file), q(to), nullptr, nullptr, nullptr));
    EXPECT_FALSE(exists(to));
    EXPECT_NE(handler.dump().find(file + ": " + strerror(EAGAIN)), std::string::npos) << handler.dump();
}

// In a folder copy, such as the data-root move makes, the failure names the file and says that
// another program has it open for writing.
TEST_F(FileHandlerCopyChangesTest, AFileKeptOpenForWritingInAFolderIsNamedAsOpenForWriting)
{
    leaseRefusedWith = 0;
    const std::string folder = path("kept");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string file = folder + "/log.txt";
    writeFile(file, "log");
    const int writer = open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    RecordingHandler handler;
    EXPECT_FALSE(handler.copyFolder(q(folder), q(shm + "/kept"), nullptr, nullptr, nullptr, true));
    close(writer);
    EXPECT_EQ(handler.count(-2, "Can't copy file: " + file + ". Another program has the file open for writing"), 1)
        << handler.dump();
    EXPECT_FALSE(exists(shm + "/kept"));
}

}  // namespace
}  // namespace filehandler_test
