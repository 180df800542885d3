// Measures the whole data-root move of the standard data root (its tickets, flows and settings
// file as XML documents) beside a shell pipeline doing the same work: cp -a, sed -i over the
// tickets and flows, rm -rf. Each iteration starts from a fresh copy of the tree, made untimed.
// The move syncs the new root to disk before removing the old one; the pipeline never syncs.
// The rewrite of the tickets and flows alone (steps 2 and 3) is measured beside sed -i over the
// same files.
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

// The copy a move's steps 2 and 3 work on: the old root's tree under the new root's name.
bool ResetCopiedRoot()
{
    std::error_code ignored;
    std::filesystem::remove_all(NewRoot(), ignored);
    return Run({"cp", "-a", Pristine(), NewRoot()});
}

bool RewriteWithTheTool()
{
    const QString oldRoot = QString::fromStdString(OldRoot());
    const QString newRoot = QString::fromStdString(NewRoot());
    return updateJobTickets(oldRoot, newRoot) && updateFlows(oldRoot, newRoot);
}

bool RewriteWithSed()
{
    const std::string script = "find \"$2/tickets\" \"$2/flows\" -type f -exec sed -i \"s|$1|$2|g\" {} +";
    return Run({"/bin/sh", "-c", script, "sh", OldRoot(), NewRoot()});
}

template <bool (*Reset)(), bool (*Work)()>
void BM_Timed(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const bool ready = Reset();
        state.ResumeTiming();
        if (!ready || !Work()) {
            state.SkipWithError("the work failed");
            break;
        }
    }
}

template <bool (*Move)()>
void BM_Move(benchmark::State& state)
{
    BM_Timed<ResetRoots, Move>(state);
}

void BM_MoveDataRootTool(benchmark::State& state)
{
    BM_Move<MoveWithTheTool>(state);
}

void BM_MoveShellPipeline(benchmark::State& state)
{
    BM_Move<MoveWithShellPipeline>(state);
}

void BM_RewriteDocumentsTool(benchmark::State& state)
{
    BM_Timed<ResetCopiedRoot, RewriteWithTheTool>(state);
}

void BM_RewriteDocumentsSed(benchmark::State& state)
{
    BM_Timed<ResetCopiedRoot, RewriteWithSed>(state);
}

#define MOVE_BENCHMARK(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)
MOVE_BENCHMARK(BM_MoveDataRootTool);
MOVE_BENCHMARK(BM_MoveShellPipeline);
MOVE_BENCHMARK(BM_RewriteDocumentsTool);
MOVE_BENCHMARK(BM_RewriteDocumentsSed);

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
