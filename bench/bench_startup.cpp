// Library start and stop, alone and with the module chain, beside the cost of starting a bare
// process (posix_spawn of /bin/true and waiting for it): what the start adds to a program's launch.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include "base/core/GLibrary.h"
#include "base/core/GModules.h"

extern char** environ;

namespace {

// One start and its stop: the library alone, or with the module chain.
void BM_StartStop(benchmark::State& state, bool (*start)(), void (*stop)())
{
    for (auto _ : state) {
        if (!start()) {
            state.SkipWithError("start failed");
            break;
        }
        stop();
    }
}
BENCHMARK_CAPTURE(BM_StartStop, LibraryInitExit, GLibraryInit, GLibraryExit)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StartStop, ModulesInitializeTerminate, GModulesInitialize, GModulesTerminate)
    ->Unit(benchmark::kMicrosecond);

void BM_BareProcessStart(benchmark::State& state)
{
    char program[] = "/bin/true";
    char* arguments[] = {program, nullptr};
    for (auto _ : state) {
        pid_t child = 0;
        if (posix_spawn(&child, program, nullptr, nullptr, arguments, environ) != 0) {
            state.SkipWithError("posix_spawn failed");
            break;
        }
        int status = 0;
        waitpid(child, &status, 0);
    }
}
BENCHMARK(BM_BareProcessStart)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
