// Implements the child-process runner: fork, run a body, end with its result, and wait.
#include "ChildProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

namespace {

constexpr int kThrew = 99;
constexpr int kCannotDropRoot = 250;

}  // namespace

pid_t StartChild(const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child == 0) {
        int status = kThrew;
        try {
            status = body();
        } catch (...) {
        }
        _exit(status);
    }
    return child;
}

int WaitForExit(pid_t child)
{
    int status = 0;
    if (child <= 0 || waitpid(child, &status, 0) != child)
        return -1000;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

int RunInChild(const std::function<int()>& body)
{
    return WaitForExit(StartChild(body));
}

int RunAsNobody(const std::function<int()>& body)
{
    return RunInChild([&body] {
        // The group first: without root the process may no longer change it.
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0)
            return kCannotDropRoot;
        return body();
    });
}

void KillChild(pid_t child)
{
    if (child <= 0)
        return;
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

}  // namespace test_support
