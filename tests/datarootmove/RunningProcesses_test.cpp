// Tests the running-process check against real child processes whose executables are named like
// the product's programs.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <memory>
#include <vector>

#include "datarootmove/RunningProcesses.h"

extern char** environ;

namespace {

// A copy of a system program at `path`, run as a child until the test ends.
class NamedChild {
public:
    // Runs the copy of `program` with one argument; `waitForZombie` waits until it has ended unreaped.
    NamedChild(const QString& path, const char* program, const char* argument, bool waitForZombie)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(QFile::copy(program, path)) << path.toStdString();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray file = QFile::encodeName(path);
        char* argv[] = {const_cast<char*>(file.constData()), const_cast<char*>(argument), nullptr};
        EXPECT_EQ(posix_spawn(&pid_, file.constData(), nullptr, nullptr, argv, environ), 0);
        waitUntilReady(path, waitForZombie);
    }
    ~NamedChild()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }

private:
    static QString executable(pid_t pid) { return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(); }
    static char state(pid_t pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray text = stat.readAll();
        const int close = text.lastIndexOf(')');
        return close > 0 && close + 2 < text.size() ? text.at(close + 2) : 0;
    }
    // The child counts once it runs the copy (or has ended as a zombie), not the forked test.
    void waitUntilReady(const QString& path, bool zombie)
    {
        const QString copy = QFileInfo(path).canonicalFilePath();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (zombie ? state(pid_) == 'Z' : executable(pid_) == copy)
                return;
            QThread::msleep(5);
        }
        ADD_FAILURE() << "child did not start " << path.toStdString();
    }

    pid_t pid_ = -1;
};

QString entryOf(const QString& label, pid_t pid)
{
    return label + QStringLiteral(" (") + QString::number(pid) + QLatin1Char(')');
}

// The entries that belong to the given children, in the order the check gave them.
QStringList entriesOf(const QStringList& entries, const std::vector<const NamedChild*>& children)
{
    QStringList own;
    for (const QString& entry : entries) {
        for (const NamedChild* child : children) {
            if (entry.endsWith(QStringLiteral(" (%1)").arg(child->pid())))
                own << entry;
        }
    }
    return own;
}

class RunningProcesses : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    QString at(const QString& relative) const { return folder.filePath(relative); }

    QTemporaryDir folder;
};

TEST_F(RunningProcesses, FamilyListsProductProgramsByExecutablePathSortedIgnoringCase)
{
    const NamedChild watchdog(at("bin/BrivelWatchdog"), "/bin/sleep", "60", false);
    const NamedChild mongod(at("BrivelDataService/mongod"), "/bin/sleep", "60", false);
    const NamedChild webEngine(at("bin/QtWebEngineProcess"), "/bin/sleep", "60", false);
    const NamedChild dataNode(at("BrivelLogger/BrivelDataService/node"), "/bin/sleep", "60", false);
    const NamedChild otherNode(at("elsewhere/node"), "/bin/sleep", "60", false);
    const NamedChild otherMongod(at("elsewhere/mongod"), "/bin/sleep", "60", false);
    const NamedChild lowerCase(at("bin/brivelwatchdog"), "/bin/sleep", "60", false);
    // A zombie's executable cannot be read although its command name is still the product's.
    const NamedChild zombie(at("zombie/BrivelCrashReporter"), "/bin/true", nullptr, true);

    const QStringList own = entriesOf(getRunningProcesses("Brivel"), {&watchdog, &mongod, &webEngine, &dataNode,
                                                                      &otherNode, &otherMongod, &lowerCase, &zombie});
    EXPECT_EQ(own, QStringList({entryOf("BrivelDataService - node", dataNode.pid()),
                                entryOf("BrivelWatchdog", watchdog.pid()), entryOf("mongod", mongod.pid()),
                                entryOf("QtWebEngineProcess", webEngine.pid())}));
}

TEST_F(RunningProcesses, SingleProgramNameMatchesTheFullExecutableName)
{
    // Longer than the kernel's 15-character command name, so only the executable path tells it.
    const NamedChild tool(at("BrivelDataRootMove.app/Contents/MacOS/BrivelDataRootMove"), "/bin/sleep", "60", false);
    const NamedChild longer(at("bin/BrivelDataRootMoveX"), "/bin/sleep", "60", false);
    const NamedChild node(at("BrivelDataService/node"), "/bin/sleep", "60", false);

    EXPECT_EQ(entriesOf(getRunningProcesses("BrivelDataRootMove"), {&tool, &longer, &node}),
              QStringList{entryOf("BrivelDataRootMove", tool.pid())});
    // Outside the family table a node process has no fragments to match.
    EXPECT_EQ(entriesOf(getRunningProcesses("node"), {&tool, &longer, &node}),
              QStringList{entryOf(" - node", node.pid())});
}

}  // namespace
