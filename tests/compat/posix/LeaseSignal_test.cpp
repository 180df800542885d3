// Tests that a writer asking for a file copied under the kernel's read lease never ends or disturbs
// the copying process, whenever it comes: at the very moment a lease is granted, at the grant after
// a break, while the copy reads, once it is whole, or over and over in a loop; opening the file
// without blocking, blocking, or to map it shared and writable. The copying program stands at the defaults, blocks
// the signals a lease could send, has handlers of its own for them, or is a forked child. The writer
// is a process of its own.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "compat/posix/ItemCopy.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace {

// How a writer opens the file.
enum class Opening { NonBlocking, Blocking, SharedMapping };

// When set, a writer asks for the file at the copy's next read of it (once).
bool writerArmed = false;
// Whether that writer found the file leased (its open refused with EAGAIN).
bool writerFoundLease = false;

// Writers of the table, armed by the test: one at each grant of a lease whose number is in
// `grantsToBreak` (counted from 1), one at the next read while a lease is held; each waits until the
// copier's lease shows the break, so that the break lands at that very moment.
Opening tableOpening = Opening::NonBlocking;
std::vector<int> grantsToBreak;
int grants = 0;
bool breakAtNextRead = false;
bool breakAfterTheCopy = false;
int breaksMade = 0;
std::vector<pid_t> writers;

void AskForWritingFromAnotherProcess(int source)
{
    writerArmed = false;
    const std::string path = "/proc/self/fd/" + std::to_string(source);
    const int writer = test_support::RunInChild([&] {
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return fd < 0 && errno == EAGAIN ? 0 : 1;
    });
    writerFoundLease = writer == 0;
}

template <typename Function>
Function nextDefinition(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using FcntlFunction = int (*)(int, int, ...);

int realFcntl(int fd, int command, long argument)
{
    static const FcntlFunction real = nextDefinition<FcntlFunction>("fcntl64");
    return real(fd, command, argument);
}

// One opening of the file for writing, as `opening` says; a mapping stores the byte that is there.
void WriteOnce(const std::string& path, Opening opening)
{
    const int flags = opening == Opening::SharedMapping ? O_RDWR : O_WRONLY;
    const int fd = open(path.c_str(), flags | O_CLOEXEC | (opening == Opening::NonBlocking ? O_NONBLOCK : 0));
    if (fd < 0)
        return;
    if (opening == Opening::SharedMapping) {
        void* mapped = mmap(nullptr, 1, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped != MAP_FAILED) {
            auto* byte = static_cast<volatile char*>(mapped);
            *byte = *byte;
            munmap(mapped, 1);
        }
    }
    close(fd);
}

// A writer of its own asks for the leased file; back once the lease shows the break.
void BreakLeaseOf(int fd)
{
    if (realFcntl(fd, F_GETLEASE, 0) != F_RDLCK)
        return;
    // The writer lets go of the copier's descriptor it was forked with: held by it, the file would
    // stay open and leased until the kernel's break time ran out.
    const std::string path = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
    const Opening opening = tableOpening;
    const pid_t writer = test_support::StartChild([&] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(fd);
        WriteOnce(path, opening);
        return 0;
    });
    writers.push_back(writer);
    // A writer that ended without asking for the file broke nothing.
    const timespec pause{0, 200000};
    while (realFcntl(fd, F_GETLEASE, 0) == F_RDLCK) {
        siginfo_t ended{};
        if (waitid(P_PID, id_t(writer), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == writer)
            return;
        nanosleep(&pause, nullptr);
    }
    ++breaksMade;
}

int fcntlWithWriters(int fd, int command, long argument)
{
    const int result = realFcntl(fd, command, argument);
    if (command != F_SETLEASE || argument != F_RDLCK || result != 0)
        return result;
    ++grants;
    if (std::find(grantsToBreak.begin(), grantsToBreak.end(), grants) != grantsToBreak.end())
        BreakLeaseOf(fd);
    return result;
}

void BeforeRead(int fd)
{
    if (writerArmed)
        AskForWritingFromAnotherProcess(fd);
    if (breakAtNextRead) {
        breakAtNextRead = false;
        BreakLeaseOf(fd);
    }
}

}  // namespace

extern "C" {

int fcntl(int fd, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    const long argument = va_arg(arguments, long);
    va_end(arguments);
    return fcntlWithWriters(fd, command, argument);
}

int fcntl64(int fd, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    const long argument = va_arg(arguments, long);
    va_end(arguments);
    return fcntlWithWriters(fd, command, argument);
}

ssize_t copy_file_range(int in, loff_t* inAt, int out, loff_t* outAt, size_t length, unsigned flags)
{
    BeforeRead(in);
    return nextDefinition<ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned)>("copy_file_range")(
        in, inAt, out, outAt, length, flags);
}

// Where the kernel cannot copy, the copy reads.
ssize_t pread(int fd, void* bytes, size_t length, off_t at)
{
    BeforeRead(fd);
    return nextDefinition<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, bytes, length, at);
}

}  // extern "C"

namespace {

using test_support::TempFolder;

// Copies the folder's "source" to `name` beside it; with `writer`, a writer asks for it meanwhile.
// 0 when the copy was made (and the writer, if any, found it leased), else a status of its own.
int CopyBeside(const std::string& folderPath, const char* name, bool writer)
{
    const int folder = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    PosixCopy::Source source;
    if (folder < 0 || source.Open(folder, "source", DT_UNKNOWN) != 0)
        return 10;
    writerArmed = writer;
    writerFoundLease = false;
    unsigned notKept = 0;
    const int error = PosixCopy::MakeCopy(source, folder, name, PosixCopy::CreationIn(folder), notKept);
    // The copy is whole, and the source still open (its lease with it).
    if (std::exchange(breakAfterTheCopy, false))
        BreakLeaseOf(source.Fd());
    close(folder);
    if (error != 0)
        return 11;
    return !writer || writerFoundLease ? 0 : 12;
}

std::atomic<int> ownHandlerCalls{0};
void CountOwnSignal(int)
{
    ++ownHandlerCalls;
}

void AllSignalsToDefault()
{
    for (int signal = 1; signal < NSIG; ++signal)
        ::signal(signal, SIG_DFL);
}

// How the copying process stands when the writer comes.
struct Setting {
    const char* name;
    int (*copier)(const std::string& folder);
};

const Setting kSettings[] = {
    {"SigioToDefaultAfterACopy",
     [](const std::string& folder) {
         const int first = CopyBeside(folder, "first", false);
         ::signal(SIGIO, SIG_DFL);
         return first != 0 ? first : CopyBeside(folder, "second", true);
     }},
    {"EverySignalToDefaultAfterACopy",
     [](const std::string& folder) {
         const int first = CopyBeside(folder, "first", false);
         AllSignalsToDefault();
         return first != 0 ? first : CopyBeside(folder, "second", true);
     }},
    {"ForkedChildWithSigioToDefault",
     [](const std::string& folder) {
         const int first = CopyBeside(folder, "first", false);
         return first != 0 ? first : test_support::RunInChild([&] {
             ::signal(SIGIO, SIG_DFL);
             return CopyBeside(folder, "second", true);
         });
     }},
    {"OwnSigioHandlerNeverCalled",
     [](const std::string& folder) {
         ::signal(SIGIO, CountOwnSignal);
         const int copied = CopyBeside(folder, "second", true);
         return copied != 0 ? copied : ownHandlerCalls.load() == 0 ? 0 : 13;
     }},
};

void PrintTo(const Setting& setting, std::ostream* out)
{
    *out << setting.name;
}

class LeaseSignalTest : public ::testing::TestWithParam<Setting> {};

// The copier runs in a child of its own: what it does to its signals stays there. It ends with 0,
// never by a signal (SIGIO is 29), and its copy is whole.
TEST_P(LeaseSignalTest, AWriterAskingForTheFileNeitherEndsNorReachesTheCopier)
{
    TempFolder folder;
    const std::string bytes(256 * 1024, 'c');
    test_support::WriteFile(folder / "source", bytes, 0644);
    const int status = test_support::RunInChild([&] { return GetParam().copier(folder.Path()); });
    EXPECT_EQ(status, 0) << "12: no lease held; 13: the program's handler was called; negative: ended by that signal";
    EXPECT_TRUE(test_support::ReadFile(folder / "second") == bytes);
}

INSTANTIATE_TEST_SUITE_P(Copier, LeaseSignalTest, ::testing::ValuesIn(kSettings),
                         [](const ::testing::TestParamInfo<Setting>& info) { return std::string(info.param.name); });

// ---- Writers at every moment, against programs of every stand ----

// When the writers come.
enum class Moment {
    AtTheGrants,   // at the first grant and at the grant after that break
    WhileRead,     // while the copy reads under the lease, then at the grant after that break
    AfterTheCopy,  // once the copy is whole, while its source is still open, leased
    InALoop,       // over and over, from a process that opens the file as fast as it can
};

// The signals a lease could send: SIGIO, the ones ignored by default, and the real-time ones.
std::vector<int> LeaseSignals()
{
    std::vector<int> signals = {SIGIO, SIGURG, SIGWINCH};
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        signals.push_back(signal);
    return signals;
}

// How the copying program stands.
struct Program {
    const char* name;
    void (*setUp)();
    bool leases;          // whether the copy can take leases at all
    bool forksTheCopier;  // the copy runs in a child the program forked
};

void HandleOwn(std::initializer_list<int> signals)
{
    for (const int signal : signals)
        ::signal(signal, CountOwnSignal);
}

const Program kPrograms[] = {
    {"AtTheDefaults", AllSignalsToDefault, true, false},
    {"BlockingEverySignalALeaseCouldSend",
     [] {
         AllSignalsToDefault();
         sigset_t blocked;
         sigemptyset(&blocked);
         for (const int signal : LeaseSignals())
             sigaddset(&blocked, signal);
         sigprocmask(SIG_BLOCK, &blocked, nullptr);
     },
     true, false},
    {"WithItsOwnSigioHandler", [] { HandleOwn({SIGIO}); }, true, false},
    {"WithItsOwnHandlerOfTheFirstIgnoredSignal",
     [] {
         HandleOwn({SIGIO, SIGURG});
     },
     true, false},
    {"WithItsOwnHandlersOfEveryIgnoredSignal",
     [] {
         HandleOwn({SIGIO, SIGURG, SIGWINCH});
         for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
             ::signal(signal, CountOwnSignal);
     },
     false, false},
    {"AForkedChildAtTheDefaults",
     [] {
         HandleOwn({SIGIO, SIGURG, SIGWINCH});
     },
     true, true},
};

constexpr int kCopyFailed = 11;
constexpr int kNoBreakMade = 12;
constexpr int kHandlerCalled = 13;
constexpr int kSignalLeftPending = 14;
constexpr int kLoopedCopies = 30;
constexpr int kLoopedGrants = 8;
constexpr int kLoopedFailures = 2;

// What the program found once the copies are done: 0 when no signal reached it in any way.
int NothingReachedTheProgram()
{
    if (ownHandlerCalls.load() != 0)
        return kHandlerCalled;
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    for (const int signal : LeaseSignals())
        if (sigismember(&pending, signal) == 1)
            return kSignalLeftPending;
    return 0;
}

// The copies of one row, in the process as the program stands.
int CopyUnderWriters(const std::string& folder, Moment moment, Opening opening, bool leases)
{
    tableOpening = opening;
    if (moment != Moment::InALoop) {
        breaksMade = 0;
        grants = 0;
        grantsToBreak = moment == Moment::AtTheGrants ? std::vector<int>{1, 2}
                        : moment == Moment::WhileRead ? std::vector<int>{2}
                                                      : std::vector<int>{};
        breakAtNextRead = moment == Moment::WhileRead;
        breakAfterTheCopy = moment == Moment::AfterTheCopy;
        const int copied = CopyBeside(folder, "second", false);
        for (const pid_t writer : writers)
            test_support::WaitForExit(writer);
        writers.clear();
        if (copied != 0)
            return kCopyFailed;
        if (leases && breaksMade != (moment == Moment::AfterTheCopy ? 1 : 2))
            return kNoBreakMade;
        return NothingReachedTheProgram();
    }
    const std::string path = folder + "/source";
    const pid_t writer = test_support::StartChild([&] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (;;)
            WriteOnce(path, opening);
        return 0;
    });
    // The copy may fail while the writer keeps asking for the file: only the signals matter here,
    // and every grant is a moment the writer may hit. A copy fails once the writer kept the file
    // open for the whole of its wait; a few such tell nothing more.
    grants = 0;
    int failed = 0;
    for (int copy = 0; copy < kLoopedCopies && grants < kLoopedGrants && failed < kLoopedFailures; ++copy)
        failed += CopyBeside(folder, ("looped" + std::to_string(copy)).c_str(), false) != 0 ? 1 : 0;
    test_support::KillChild(writer);
    return NothingReachedTheProgram();
}

class LeaseWritersTest : public ::testing::TestWithParam<std::tuple<Moment, Opening, Program>> {};

// The copier ends with 0, never by a signal; no handler of the program's ran and nothing is left
// queued for it; where the writers came at set moments, each broke a lease and the copy is whole.
TEST_P(LeaseWritersTest, NeitherEndNorReachTheCopyingProgram)
{
    const auto& [moment, opening, program] = GetParam();
    TempFolder folder;
    const std::string bytes(256 * 1024, 'c');
    test_support::WriteFile(folder / "source", bytes, 0644);
    const int status = test_support::RunInChild([&] {
        program.setUp();
        if (!program.forksTheCopier)
            return CopyUnderWriters(folder.Path(), moment, opening, program.leases);
        return test_support::RunInChild([&] {
            AllSignalsToDefault();
            return CopyUnderWriters(folder.Path(), moment, opening, program.leases);
        });
    });
    EXPECT_EQ(status, 0) << "11: the copy failed; 12: no lease broken; 13: the program's handler was called; "
                            "14: a signal left queued; negative: ended by that signal";
    if (moment != Moment::InALoop) {
        EXPECT_TRUE(test_support::ReadFile(folder / "second") == bytes);
    }
}

std::string writersName(const ::testing::TestParamInfo<LeaseWritersTest::ParamType>& info)
{
    static const char* const moments[] = {"AtTheGrants", "WhileRead", "AfterTheCopy", "InALoop"};
    static const char* const openings[] = {"NonBlocking", "Blocking", "SharedMapping"};
    return std::string(moments[int(std::get<0>(info.param))]) + openings[int(std::get<1>(info.param))] +
           std::get<2>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(
    Writers, LeaseWritersTest,
    ::testing::Combine(::testing::Values(Moment::AtTheGrants, Moment::WhileRead, Moment::AfterTheCopy, Moment::InALoop),
                       ::testing::Values(Opening::NonBlocking, Opening::Blocking, Opening::SharedMapping),
                       ::testing::ValuesIn(kPrograms)),
    writersName);

}  // namespace
