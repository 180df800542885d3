// Measures the data-root move of the standard data root (its tickets, flows and settings file as XML
// documents) at 1,000 and 10,000 jobs beside shell pipelines doing the same work: cp -a, sed -i over
// the tickets and flows and rm -rf, once without and once with `sync -f` on the new root before the
// removal. The synced pipeline is the fair peer: the move syncs the new root before the settings name
// it, and so before anything of the old root goes. The move runs as the tool runs it after the data
// service: copies built under hidden names and then named, a synced record of each stage, the
// settings file and a settings store, the removal. Each iteration starts from a fresh copy of the
// tree, made untimed. The counter peak_rss_MB is the process's peak: run one size per process
// (--benchmark_filter=/1000$ or /10000$) to compare them.
//
// The rewrite of the tickets and flows alone (steps 2 and 3) is measured beside sed -i over the same
// files, at 1,000 jobs.
//
// BM_Step* time each of the move's own steps beside its peer on the same fresh tree, alternating
// which of the two goes first: step 1's copy beside cp -a, steps 2 and 3 beside sed -i, step 4's
// removal beside rm -rf; BM_MoveBesideSyncedPipeline the whole move beside the synced pipeline. The
// reported time is the tool's; the counters give the medians of both and of their ratio. Turns
// matter beyond the load: ext4 without a journal passes over inodes freed in the last hours while
// their table blocks are cached, so what each side pays to create files depends on where the runs
// before it removed theirs. BM_CopyStepAlone runs the copy step once with nothing else in the
// process, for `strace -c` (filter to it with --benchmark_filter).
//
// BM_FinishCheckBesideFind times the check Finish makes of both roots before it removes anything,
// beside find looking at every entry of both.
//
// BM_WholeProgram times the whole program (the tool as its tests build it, answered by the scripted
// driver) from the click on Move to the result box, data service included, at 1,000 jobs.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "BenchDataRoot.h"
#include "base/core/GLibrary.h"
#include "compat/kernlib/InstancesFactory.h"
#include "datarootmove/DataRootMove.h"
#include "datarootmove/MoveProgress.h"
#include "datarootmove/DRMFileHandler.h"
#include "datarootmove/MoveSteps.h"
#include "datarootmove/OriginalsJudge.h"
#include "datarootmove/PlacedItems.h"

namespace {

using BenchDataRoot::Folder;
using BenchDataRoot::GeneratorScript;
using BenchDataRoot::Run;

std::string OldRoot()
{
    return Folder() + "/roots/old";
}

std::string NewRoot()
{
    return Folder() + "/roots/new";
}

// The tree of that many jobs as the generator made it where every iteration's old root lies, so its
// documents name that root; made on first use.
std::string Pristine(int64_t jobs)
{
    const std::string pristine = Folder() + "/pristine-" + std::to_string(jobs);
    if (!std::filesystem::exists(pristine)) {
        std::error_code ignored;
        std::filesystem::remove_all(OldRoot(), ignored);
        std::filesystem::create_directories(Folder() + "/roots");
        if (!Run({"/usr/bin/python3", GeneratorScript(), "--documents", OldRoot(), std::to_string(jobs)}) ||
            !Run({"mv", OldRoot(), pristine}))
            return std::string();
    }
    return pristine;
}

// The old root as the generator made it, an empty new root, and the disk quiet.
bool ResetRoots(int64_t jobs)
{
    const std::string pristine = Pristine(jobs);
    std::error_code ignored;
    std::filesystem::remove_all(OldRoot(), ignored);
    std::filesystem::remove_all(NewRoot(), ignored);
    return !pristine.empty() && Run({"cp", "-a", pristine, OldRoot()}) &&
           std::filesystem::create_directory(NewRoot()) && Run({"sync"});
}

bool MoveWithTheTool()
{
    const QString folder = QString::fromStdString(Folder());
    const QString oldRoot = QString::fromStdString(OldRoot());
    QSettings store(folder + "/store.conf", QSettings::IniFormat);
    store.setValue("SettingsFolder", oldRoot + "/settings");
    SilentProgress silent;
    DataRootMove move(oldRoot, QString::fromStdString(NewRoot()), silent, folder + "/move.record");
    const MoveOutcome outcome = move.run(store, oldRoot + "/settings", [](const QString&) { return QStringList(); });
    return outcome.moved && outcome.kind == MoveOutcome::Information;
}

bool MoveWithPipeline(bool synced)
{
    const std::string script = std::string("cp -a \"$1\"/. \"$2\"/ && find \"$2/tickets\" \"$2/flows\" -type f -exec "
                                           "sed -i \"s|$1|$2|g\" {} + && ") +
                               (synced ? "sync -f \"$2\" && " : "") + "rm -rf \"$1\"";
    return Run({"/bin/sh", "-c", script, "sh", OldRoot(), NewRoot()});
}

// The copy steps 2 and 3 work on: the old root's tree under the new root's name.
bool ResetCopiedRoot(int64_t jobs)
{
    const std::string pristine = Pristine(jobs);
    std::error_code ignored;
    std::filesystem::remove_all(NewRoot(), ignored);
    return !pristine.empty() && Run({"cp", "-a", pristine, NewRoot()});
}

// With the documents' prints kept, as the move keeps them.
bool RewriteWithTheTool()
{
    const QString oldRoot = QString::fromStdString(OldRoot());
    const QString newRoot = QString::fromStdString(NewRoot());
    SilentProgress silent;
    DocumentPrints prints;
    return updateJobTickets(oldRoot, newRoot, silent, nullptr, nullptr, &prints) &&
           updateFlows(oldRoot, newRoot, silent, nullptr, nullptr, &prints) && !prints.empty();
}

bool RewriteWithSed()
{
    const std::string script = "find \"$2/tickets\" \"$2/flows\" -type f -exec sed -i \"s|$1|$2|g\" {} +";
    return Run({"/bin/sh", "-c", script, "sh", OldRoot(), NewRoot()});
}

void ReportPeakMemory(benchmark::State& state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
}

bool CopyWithTheTool()
{
    SilentProgress silent;
    return copyDataRoot(QString::fromStdString(OldRoot()), QString::fromStdString(NewRoot()), silent, nullptr);
}

bool CopyWithCp()
{
    return Run({"cp", "-a", OldRoot() + "/.", NewRoot() + "/"});
}

bool RemoveWithRm()
{
    return Run({"rm", "-rf", OldRoot()});
}

struct StepPair {
    bool (*reset)(int64_t jobs);
    bool (*tool)();
    bool (*peer)();
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// Seconds of one run of `work` on a freshly reset tree; negative when either failed.
double TimeOnFreshTree(const StepPair& step, bool (*work)(), int64_t jobs)
{
    if (!step.reset(jobs))
        return -1.0;
    const auto start = std::chrono::steady_clock::now();
    const bool done = work();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return done ? spent.count() : -1.0;
}

void StepBenchmark(benchmark::State& state, const StepPair& step)
{
    std::vector<double> tool;
    std::vector<double> peer;
    std::vector<double> ratios;
    for (auto _ : state) {
        // The load of a shared machine shifts; taking turns spreads it over both.
        const bool toolFirst = tool.size() % 2 == 0;
        double first = TimeOnFreshTree(step, toolFirst ? step.tool : step.peer, state.range(0));
        double second = TimeOnFreshTree(step, toolFirst ? step.peer : step.tool, state.range(0));
        if (!toolFirst)
            std::swap(first, second);
        if (first < 0 || second < 0) {
            state.SkipWithError("the step or its peer failed");
            return;
        }
        tool.push_back(first);
        peer.push_back(second);
        ratios.push_back(first / second);
        state.SetIterationTime(first);
    }
    state.counters["tool_ms"] = Median(tool) * 1000.0;
    state.counters["peer_ms"] = Median(peer) * 1000.0;
    state.counters["ratio"] = Median(ratios);
    ReportPeakMemory(state);
}

void BM_StepCopyBesideCp(benchmark::State& state)
{
    StepBenchmark(state, {ResetRoots, CopyWithTheTool, CopyWithCp});
}

void BM_StepRewriteBesideSed(benchmark::State& state)
{
    StepBenchmark(state, {ResetCopiedRoot, RewriteWithTheTool, RewriteWithSed});
}

bool MoveWithSyncedPipeline()
{
    return MoveWithPipeline(true);
}

// The whole move beside the synced pipeline, taking turns as the steps do.
void BM_MoveBesideSyncedPipeline(benchmark::State& state)
{
    StepBenchmark(state, {ResetRoots, MoveWithTheTool, MoveWithSyncedPipeline});
}

// The record Finish checks the roots against: the old root copied to the new one as step 1 leaves
// it, its figures taken as the move takes them before the settings switch.
MoveRecord finishRecord;

bool ResetStoppedMove(int64_t jobs)
{
    if (!ResetRoots(jobs) || !std::filesystem::remove(NewRoot()) || !Run({"cp", "-a", OldRoot(), NewRoot()}))
        return false;
    finishRecord = MoveRecord();
    finishRecord.oldRoot = QString::fromStdString(OldRoot());
    finishRecord.newRoot = QString::fromStdString(NewRoot());
    finishRecord.copyBegan = fileClockTick();
    for (const QString& name : namesToCopy(finishRecord.oldRoot)) {
        PlacedItem item;
        item.name = name;
        if (!takeIdentities(item, finishRecord.newRoot + "/" + name, finishRecord.oldRoot + "/" + name))
            return false;
        finishRecord.placed.append(item);
    }
    const HeldAndCopied found = takeFigures(finishRecord);
    return found.copiesChanged.isEmpty() && found.originalsChanged.isEmpty() && Run({"sync"});
}

// The removal step as the move makes it: each original judged just before it goes.
bool RemoveJudgedWithTheTool()
{
    const QString oldRoot = QString::fromStdString(OldRoot());
    OriginalsJudge judge(finishRecord, QString(), false);
    SilentProgress silent;
    return removeOldDataRoot(oldRoot, finishRecord.newRoot, namesToCopy(oldRoot), silent, nullptr,
                             [&judge] {
                                 auto handler = std::make_unique<DRMFileHandler>();
                                 handler->setRemovalJudge(&judge);
                                 return handler;
                             }) &&
           judge.kept().isEmpty();
}

bool CheckWithTheTool()
{
    return placedDifferences(finishRecord).isEmpty();
}

// Every entry of both roots looked at once: what any check of them before a removal pays at least.
bool CheckWithFind()
{
    return Run({"/bin/sh", "-c", "find \"$1\" \"$2\" -printf '%s %T@ %C@\\n' >/dev/null", "sh", OldRoot(), NewRoot()});
}

// The removal step beside rm -rf, on an old root whose copy lies in the new root.
void BM_StepRemoveBesideRm(benchmark::State& state)
{
    StepBenchmark(state, {ResetStoppedMove, RemoveJudgedWithTheTool, RemoveWithRm});
}

// The check Finish makes of both roots before it removes anything, beside find stating every entry.
void BM_FinishCheckBesideFind(benchmark::State& state)
{
    StepBenchmark(state, {ResetStoppedMove, CheckWithTheTool, CheckWithFind});
}

void BM_CopyStepAlone(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const bool ready = ResetRoots(state.range(0));
        state.ResumeTiming();
        if (!ready || !CopyWithTheTool()) {
            state.SkipWithError("the copy failed");
            break;
        }
    }
}

template <bool (*Work)()>
void BM_Rewrite(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const bool ready = ResetCopiedRoot(state.range(0));
        state.ResumeTiming();
        if (!ready || !Work()) {
            state.SkipWithError("the rewrite failed");
            break;
        }
    }
}

void BM_RewriteDocumentsTool(benchmark::State& state)
{
    BM_Rewrite<RewriteWithTheTool>(state);
}

void BM_RewriteDocumentsSed(benchmark::State& state)
{
    BM_Rewrite<RewriteWithSed>(state);
}

template <typename Move>
void MoveBenchmark(benchmark::State& state, Move move)
{
    for (auto _ : state) {
        state.PauseTiming();
        const bool ready = ResetRoots(state.range(0));
        state.ResumeTiming();
        if (!ready || !move()) {
            state.SkipWithError("the move failed");
            break;
        }
    }
    ReportPeakMemory(state);
}

void BM_MoveDataRootTool(benchmark::State& state)
{
    MoveBenchmark(state, MoveWithTheTool);
}

void BM_MoveSyncedPipeline(benchmark::State& state)
{
    MoveBenchmark(state, [] { return MoveWithPipeline(true); });
}

void BM_MoveShellPipeline(benchmark::State& state)
{
    MoveBenchmark(state, [] { return MoveWithPipeline(false); });
}

// The milliseconds of the monotonic clock at the first line of the driver's output that ends with
// `what`; -1 when there is none.
qint64 ClockAt(const QByteArray& output, const QByteArray& what)
{
    for (const QByteArray& line : output.split('\n')) {
        const int blank = line.indexOf(' ');
        if (blank > 0 && line.mid(blank + 1).startsWith(what))
            return line.left(blank).toLongLong();
    }
    return -1;
}

// A loopback port nothing listens on now.
int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    close(fd);
    return bound ? ntohs(address.sin_port) : 0;
}

// A private home for the program: its settings store naming the old root, and the port file giving
// the data service a free port.
QProcessEnvironment ProgramEnvironment()
{
    const QString home = QString::fromStdString(Folder()) + "/home";
    QDir(home).removeRecursively();
    QDir().mkpath(home + "/config/Talmero");
    QDir().mkpath(home + "/data/Talmero/Brivel");
    QSettings(home + "/config/Talmero/Brivel Server.conf", QSettings::IniFormat)
        .setValue("SettingsFolder", QString::fromStdString(OldRoot()) + "/settings");
    QFile ports(home + "/data/Talmero/Brivel/PortsSettings.prefs");
    if (ports.open(QIODevice::WriteOnly))
        ports.write("#BEGINPREFS\r\r\"BrivelServicesPortsRange\"\r#BEGINDICT\r\"FirstPortInRange\" \"" +
                    QByteArray::number(FreePort() - 1) + "\"\r#ENDDICT\r\r#ENDPREFS\r");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.insert("XDG_CONFIG_HOME", home + "/config");
    environment.insert("XDG_DATA_HOME", home + "/data");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("BRIVEL_DRM_DRIVE", QString::fromStdString(NewRoot()));
    environment.insert("BRIVEL_DRM_DRIVE_CLOCK", "1");
    return environment;
}

void BM_WholeProgram(benchmark::State& state)
{
    for (auto _ : state) {
        if (!ResetRoots(state.range(0))) {
            state.SkipWithError("no data root");
            break;
        }
        QProcess tool;
        tool.setProcessEnvironment(ProgramEnvironment());
        tool.start(QStringLiteral(BRIVEL_DRIVEN_TOOL), QStringList());
        tool.waitForFinished(600000);
        const QByteArray output = tool.readAllStandardOutput();
        const qint64 pressed = ClockAt(output, "move");
        const qint64 shown = ClockAt(output, "information:");
        if (tool.exitCode() != 0 || pressed < 0 || shown < pressed) {
            state.SkipWithError("the program did not move the data root");
            break;
        }
        state.SetIterationTime(double(shown - pressed) / 1000.0);
    }
}

#define MOVE_BENCHMARK(name)                                                                                           \
    BENCHMARK(name)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)
MOVE_BENCHMARK(BM_MoveDataRootTool);
MOVE_BENCHMARK(BM_MoveSyncedPipeline);
MOVE_BENCHMARK(BM_MoveShellPipeline);
BENCHMARK(BM_RewriteDocumentsTool)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RewriteDocumentsSed)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Five turns each at 1,000 jobs, three at 10,000 (a turn there takes half a minute).
#define STEP_BENCHMARK(name)                                                                                           \
    BENCHMARK(name)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);                         \
    BENCHMARK(name)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)
STEP_BENCHMARK(BM_StepCopyBesideCp);
STEP_BENCHMARK(BM_StepRewriteBesideSed);
STEP_BENCHMARK(BM_StepRemoveBesideRm);
STEP_BENCHMARK(BM_MoveBesideSyncedPipeline);
STEP_BENCHMARK(BM_FinishCheckBesideFind);
BENCHMARK(BM_CopyStepAlone)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_WholeProgram)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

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
    return BenchDataRoot::RunBenchmarksWithDataRoot(
        "/tmp/bench-dataroot.XXXXXX", [] { return true; }, &argc, argv);
}
