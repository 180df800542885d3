// Tests that a writer asking for a file copied under the kernel's read lease never ends or disturbs
// the copying process: not one that put its signals back to their defaults after an earlier copy,
// not a forked child that did, and not a program with a SIGIO handler of its own. The writer, a
// process of its own, opens the file for writing without blocking while the copy reads it.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <ostream>
#include <string>

#include "compat/posix/ItemCopy.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace {

// When set, a writer asks for the file at the copy's next read of it (once).
bool writerArmed = false;
// Whether that writer found the file leased (its open refused with EAGAIN).
bool writerFoundLease = false;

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

}  // namespace

extern "C" {

ssize_t copy_file_range(int in, loff_t* inAt, int out, loff_t* outAt, size_t length, unsigned flags)
{
    if (writerArmed)
        AskForWritingFromAnotherProcess(in);
    return nextDefinition<ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned)>("copy_file_range")(
        in, inAt, out, outAt, length, flags);
}

// Where the kernel cannot copy, the copy reads.
ssize_t pread(int fd, void* bytes, size_t length, off_t at)
{
    if (writerArmed)
        AskForWritingFromAnotherProcess(fd);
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

}  // namespace
