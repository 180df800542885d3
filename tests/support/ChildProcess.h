#pragma once

#include <sys/types.h>

#include <functional>

namespace test_support {

// User and group "nobody": what a child that gives up root becomes.
constexpr uid_t kNobody = 65534;

// Runs body in a forked child, which ends with body's result as its exit status (99 when it throws).
pid_t StartChild(const std::function<int()>& body);
// The child's exit status; -signal when a signal ended it; -1000 when it cannot be waited for.
int WaitForExit(pid_t child);
// Starts the child and waits for it.
int RunInChild(const std::function<int()>& body);
// The same in a child that first gives up root for user and group kNobody (status 250 when it cannot).
int RunAsNobody(const std::function<int()>& body);
// Ends the child with SIGKILL and reaps it, so that its pid no longer runs.
void KillChild(pid_t child);

}  // namespace test_support
