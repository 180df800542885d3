// Measures the whole data-root move of the standard data root (its tickets, flows and settings
// file as XML documents) beside a shell pipeline doing the same work: cp -a, sed -i over the
// tickets and flows, rm -rf. Each iteration starts from a fresh copy of the tree, made untimed.
// The move syncs the new root to disk before removing the old one; the pipeline never syncs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>

#include <filesystem>
#include <string>

#include "BenchDataRoot.h"
#include "base/core/GLibrary.h"
#include "compat/kernlib/InstancesFactory.h"
#include "datarootmove/MoveSteps.h"
#include "datarootmove/SettingsFileUpdate.h"

namespace {

using BenchDataRoot::Folder;
using BenchDataRoot::GeneratorScript;
using BenchDataRoot::Run;

const char kJobs[] = "1000";

std::string Pristine()
{
    return Folder() + "/pristine";
}

std::string OldRoot()
{
    return Folder() + "/old";
}

std::string NewRoot()
{
    return Folder() + "/new";
}

// The old root as the generator made it (its documents name it), and an empty new root.
bool ResetRoots()
{
    std::error_code ignored;
    std::filesystem::remove_all(OldRoot(), ignored);
    std::filesystem::remove_all(NewRoot(), ignored);
    return Run({"cp", "-a", Pristine(), OldRoot()}) && std::filesystem::create_directory(NewRoot());
}

bool MoveWithTheTool()
{
    const QString oldRoot = QString::fromStdString(OldRoot());
    const QString newRoot = QString::fromStdString(NewRoot());
    QStringList copied;
    return copyDataRoot(oldRoot, newRoot, &copied) && updateJobTickets(oldRoot, newRoot) &&
           updateFlows(oldRoot, newRoot) &&
           updateSettingsFile(newRoot + "/settings/settingsNew.xml", newRoot) == SettingsUpdateResult::Ok &&
           removeOldDataRoot(oldRoot, newRoot, copied);
}

bool MoveWithShellPipeline()
{
    const std::string script = "cp -a \"$1\"/. \"$2\"/ && find \"$2/tickets\" \"$2/flows\" -type f -exec sed -i "
                               "\"s|$1|$2|g\" {} + && rm -rf \"$1\"";
    return Run({"/bin/sh", "-c", script, "sh", OldRoot(), NewRoot()});
}

template <bool (*Move)()>
void BM_Move(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const bool ready = ResetRoots();
        state.ResumeTiming();
        if (!ready || !Move()) {
            state.SkipWithError("the move failed");
            break;
        }
    }
}

void BM_MoveDataRootTool(benchmark::State& state)
{
    BM_Move<MoveWithTheTool>(state);
}

void BM_MoveShellPipeline(benchmark::State& state)
{
    BM_Move<MoveWithShellPipeline>(state);
}

#define MOVE_BENCHMARK(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)
MOVE_BENCHMARK(BM_MoveDataRootTool);
MOVE_BENCHMARK(BM_MoveShellPipeline);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    ZvCore::SimpleInstancesFactory::initialize();
    // Started for the run, as the tool does, so the file handler does not start it per copy.
    if (!GLibraryInit())
        return 1;
    // Generated where every iteration's old root lies, so its documents name that root.
    return BenchDataRoot::RunBenchmarksWithDataRoot(
        "/tmp/bench-dataroot.XXXXXX",
        [] {
            return Run({"/usr/bin/python3", GeneratorScript(), "--documents", OldRoot(), kJobs}) &&
                   Run({"mv", OldRoot(), Pristine()});
        },
        &argc, argv);
}
