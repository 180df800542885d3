#pragma once

// The standard data root of the tree benchmarks: a temporary folder holding "source" (made by
// tools/make-dataroot.py) and "target", and a runner for the peer programs.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchRun.h"

namespace BenchDataRoot {

inline std::string& Folder()
{
    static std::string folder;
    return folder;
}

inline std::string Source()
{
    return Folder() + "/source";
}

inline std::string Target()
{
    return Folder() + "/target";
}

// BRIVEL_DATAROOT_TOOL in the environment, else the script beside the repository.
inline std::string GeneratorScript()
{
    if (const char* tool = std::getenv("BRIVEL_DATAROOT_TOOL"))
        return tool;
    return std::string(BRIVEL_SOURCE_DIR) + "/tools/make-dataroot.py";
}

// Runs a program with its arguments (no shell); whether it ended with 0.
using BenchRun::Run;

// Makes the folder from the mkdtemp pattern, runs the generator command in it (its arguments may
// name Folder()), runs the benchmarks and removes the folder; the program's exit status.
template <typename Generate>
int RunBenchmarksWithDataRoot(std::string pattern, Generate generate, int* argc, char** argv)
{
    if (mkdtemp(pattern.data()) == nullptr)
        return 1;
    Folder() = pattern;
    int result = 0;
    if (generate()) {
        benchmark::Initialize(argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    } else {
        result = 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
    return result;
}

inline void RemoveTarget()
{
    std::error_code ignored;
    std::filesystem::remove_all(Target(), ignored);
}

}  // namespace BenchDataRoot
