// Implements the running-process check: the process table is read once and each process is
// matched by the file name of the executable it runs, never by the kernel's short command name.
#include "RunningProcesses.h"

#include <QMap>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "compat/macos/LibprocCompat.h"

const QString kProductFamily = QStringLiteral("Brivel");

namespace {

const QString kNodeName = QStringLiteral("node");

using ProcessTable = QMap<QString, QStringList>;

// Executable names of the product family. A row with path fragments matches only a process whose
// path contains one of them; the first such fragment, in row order, names the entry.
const ProcessTable& productTable()
{
    static const ProcessTable table = {
        {"Dravoni3Helper", {}},
        {"Dravoni4Helper", {}},
        {"Dravoni8Helper", {}},
        {"Dravoni9Helper", {}},
        {"QtWebEngineProcess", {}},
        {"Brivel", {}},
        {"Brivel_Service", {}},
        {"BrivelCrashReporter", {}},
        {"BrivelDataCollector", {}},
        {"BrivelScripter", {}},
        {"BrivelScriptExecutor", {}},
        {"BrivelAppleScriptExecutor", {}},
        {"BrivelUpgradeApp", {}},
        {"BrivelWatchdog", {}},
        {"Brivel64bitHelper", {}},
        {kNodeName, {"BrivelWebService", "BrivelSite", "BrivelDataService", "BrivelLogger"}},
        {"mongod", {"BrivelDataService"}},
    };
    return table;
}

ProcessTable tableFor(const QString& name)
{
    return name == kProductFamily ? productTable() : ProcessTable{{name, {}}};
}

std::vector<int32_t> allProcessIds()
{
    const int needed = proc_listpids(PROC_ALL_PIDS, 0, nullptr, 0);
    if (needed < 0)
        throw std::runtime_error("Can't get size all system PIDs");
    std::vector<int32_t> ids(size_t(needed) / sizeof(int32_t));
    const int filled = proc_listpids(PROC_ALL_PIDS, 0, ids.data(), int(ids.size() * sizeof(int32_t)));
    if (filled < 0)
        throw std::runtime_error("Can't get list all system PIDs");
    ids.resize(size_t(filled) / sizeof(int32_t));
    return ids;
}

// The executable's full path; empty when it cannot be read.
QString executablePath(int32_t pid)
{
    char path[PROC_PIDPATHINFO_MAXSIZE];
    const int length = proc_pidpath(pid, path, sizeof path);
    return length > 0 ? QString::fromLatin1(path, length) : QString();
}

// The entry of a process, or an empty text when the process does not belong to the table.
QString entryFor(const ProcessTable& table, int32_t pid, const QString& path)
{
    const QString name = path.split(QLatin1Char('/')).constLast();
    const auto row = table.constFind(name);
    if (name.isEmpty() || row == table.constEnd())
        return QString();
    QString fragment;
    if (!row->isEmpty()) {
        for (const QString& candidate : *row) {
            if (path.contains(candidate)) {
                fragment = candidate;
                break;
            }
        }
        if (fragment.isEmpty())
            return QString();
    }
    const QString label = name == kNodeName ? fragment + QStringLiteral(" - ") + name : name;
    return label + QStringLiteral(" (") + QString::number(pid) + QLatin1Char(')');
}

}  // namespace

QStringList getRunningProcesses(const QString& name)
{
    const ProcessTable table = tableFor(name);
    QStringList result;
    for (const int32_t pid : allProcessIds()) {
        if (pid == 0)
            continue;
        const QString path = executablePath(pid);
        if (path.isEmpty())
            continue;
        const QString entry = entryFor(table, pid, path);
        if (!entry.isEmpty())
            result.append(entry);
    }
    result.sort(Qt::CaseInsensitive);
    return result;
}
