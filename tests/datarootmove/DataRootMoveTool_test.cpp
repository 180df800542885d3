// Tests the tool as a whole: the program built with the scripted driver, on the offscreen platform,
// starting the data service's stand-in itself, with a private settings store. Failures are made with
// real means (a folder the second user cannot write, a file it cannot read, a full disk, a program
// named like the product's, SIGKILL) and afterwards the old root, the new root, the settings store
// and the move record are looked at.
#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <functional>
#include <memory>

#include "DataServiceTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace {

const QString kTool = QStringLiteral(BRIVEL_TOOL_PATH);
const QString kError = "critical: Application data root error: ";
const QString kMoved =
    "The application data root was moved successfully. Changes will take effect on the next startup of Brivel";
const QString kUpdate =
    R"(/transaction application/json [{"collection":"ServerSettings","flush":true,"operation":"update","query":{},"set":{"applicationData.applicationDataRoot":""}}])";
const QString kExit = "/exit - ";
const QString kNoDriver = "-";
// The generator's 16 MiB files, made small: what is copied matters, not how much.
constexpr qint64 kBlobSize = 64 * 1024;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

bool run(const QString& program, const QStringList& arguments)
{
    return QProcess::execute(program, arguments) == 0;
}

// The ids of the processes whose command line holds `text` and, when given, whose environment
// holds `variable`.
QList<qint64> processesWith(const QByteArray& text, const QByteArray& variable = QByteArray())
{
    QList<qint64> found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || pid == qint64(::getpid()))
            continue;
        if (readAll("/proc/" + entry + "/cmdline").contains(text) &&
            (variable.isEmpty() || readAll("/proc/" + entry + "/environ").split('\0').contains(variable)))
            found << pid;
    }
    return found;
}

bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > milliseconds)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Runs the tool, as root or as the second user.
class ToolProcess : public QProcess {
public:
    explicit ToolProcess(bool asNobody) : asNobody_(asNobody) {}

protected:
    void setupChildProcess() override
    {
        if (asNobody_ && (::setgroups(0, nullptr) != 0 || ::setgid(test_support::kNobody) != 0 ||
                          ::setuid(test_support::kNobody) != 0))
            ::_exit(250);
    }

private:
    bool asNobody_;
};

struct ToolRun {
    int exitCode = -1;
    std::string output;  // the windows the driver answered, one line each
    QString log;         // the tool's standard error
};

// How one run of the tool is driven.
struct Drive {
    QString answer;  // typed into the dialog; empty: the new root; kNoDriver: no driver at all
    QString serviceMode = "ok";
    bool asNobody = ::geteuid() == 0;  // so that the tool sees no process of root's, such as other tests'
    QString actAt;                     // the beginning of a step's label
    QString action;                    // "kill", or a program to start there
    bool acceptQuestions = true;
    QString language;  // the interface language; empty: none set
    bool recordSyncs = false;
};

Drive typed(const QString& answer)
{
    Drive drive;
    drive.answer = answer;
    return drive;
}

Drive withService(const QString& mode)
{
    Drive drive;
    drive.serviceMode = mode;
    return drive;
}

Drive actingAt(const QString& step, const QString& action)
{
    Drive drive;
    drive.actAt = step;
    drive.action = action;
    return drive;
}

class DataRootMoveTool : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        home = new QTemporaryDir();
        ASSERT_TRUE(home->isValid());
        base = QDir(home->path()).canonicalPath();
        oldRoot = base + "/roots/old";
        newRoot = base + "/roots/new";
        // Made once where every case's old root lies, so that its documents name that root.
        ASSERT_TRUE(run("python3", {BRIVEL_SOURCE_PATH "/tools/make-dataroot.py", "--documents", oldRoot, "3"}));
        for (const QFileInfo& blob : QDir(oldRoot + "/Backing").entryInfoList(QDir::Files))
            ASSERT_TRUE(QFile::resize(blob.filePath(), kBlobSize));
        ASSERT_TRUE(QDir().rename(oldRoot, base + "/pristine"));
    }
    static void TearDownTestSuite()
    {
        delete home;
        home = nullptr;
    }
    void SetUp() override { fresh(); }
    void TearDown() override
    {
        unmountNewRoot();
        for (qint64 pid : processesWith(QFile::encodeName(base)))
            ::kill(pid_t(pid), SIGKILL);
    }

    // Everything but the data root's pristine copy and the programs made again.
    void fresh()
    {
        unmountNewRoot();
        run("chown", {"-R", "root:root", base});
        for (const QString& name : QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (name == "pristine" || name == "bin")
                continue;
            const QString path = base + "/" + name;
            ASSERT_TRUE(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
        }
        ASSERT_TRUE(QDir().mkpath(base + "/roots"));
        ASSERT_TRUE(run("cp", {"-a", base + "/pristine", oldRoot}));
        ASSERT_TRUE(QDir().mkpath(newRoot));
        ASSERT_TRUE(writePortsFile(base + "/data", QByteArray::number(networktest::FreeLoopbackPort() - 1)));
        setSettingsFolder(oldRoot + "/settings");
        ASSERT_TRUE(writeText(base + "/lsan.supp", "leak:libqoffscreen.so\n"));
        ASSERT_TRUE(QDir().mkpath(base + "/runtime"));
        ASSERT_TRUE(QFile::setPermissions(base + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        if (Drive().asNobody)
            giveToNobody();
    }

    // A small file system as the new root, smaller than the data root.
    bool mountSmallNewRoot()
    {
        if (::mount("tmpfs", QFile::encodeName(newRoot).constData(), "tmpfs", 0, "size=1m") != 0)
            return false;
        mounted = true;
        return true;
    }
    void unmountNewRoot()
    {
        if (mounted)
            ::umount2(QFile::encodeName(newRoot).constData(), MNT_DETACH);
        mounted = false;
    }

    // Gives the whole private home to the second user, who then runs the tool.
    void giveToNobody() { ASSERT_TRUE(run("chown", {"-R", "65534:65534", base})); }

    // A copy of sleep named like one of the product's programs.
    QString productProgram()
    {
        const QString path = base + "/bin/BrivelWatchdog";
        QDir().mkpath(base + "/bin");
        if (!QFileInfo::exists(path)) {
            EXPECT_TRUE(QFile::copy("/bin/sleep", path));
            QFile::setPermissions(path, QFile::permissions("/bin/sleep"));
        }
        return path;
    }

    static QString storeFile() { return base + "/config/Talmero/Brivel Server.conf"; }
    static QString recordFile() { return base + "/data/Talmero/Brivel/DataRootMove.record"; }
    static void setSettingsFolder(const QString& folder)
    {
        QSettings store(storeFile(), QSettings::IniFormat);
        if (folder.isNull())
            store.remove("SettingsFolder");
        else
            store.setValue("SettingsFolder", folder);
    }
    static QString settingsFolder()
    {
        return QSettings(storeFile(), QSettings::IniFormat).value("SettingsFolder").toString();
    }
    static void setLanguage(const QString& language)
    {
        QSettings(base + "/config/Talmero/Brivel Designer.conf", QSettings::IniFormat)
            .setValue("UserInterface/Language", language);
    }

    QProcessEnvironment environment(const Drive& drive) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", base);
        environment.insert("XDG_CONFIG_HOME", base + "/config");
        environment.insert("XDG_DATA_HOME", base + "/data");
        environment.insert("XDG_RUNTIME_DIR", base + "/runtime");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        if (drive.answer != kNoDriver)
            environment.insert("BRIVEL_DRM_DRIVE", drive.answer.isEmpty() ? newRoot : drive.answer);
        environment.insert("BRIVEL_DRM_DRIVE_SCREENSHOT", base + "/dialog.png");
        environment.insert("BRIVEL_DRM_DRIVE_AT", drive.actAt);
        environment.insert("BRIVEL_DRM_DRIVE_ACTION", drive.action);
        environment.insert("BRIVEL_DRM_DRIVE_QUESTIONS", drive.acceptQuestions ? "accept" : "cancel");
        environment.insert("BRIVEL_DRM_SERVICE_EXIT_WAIT_MS", "1000");
        environment.insert("BRIVEL_DATA_SERVICE_MODE", drive.serviceMode);
        environment.insert("BRIVEL_DATA_SERVICE_RECORD", base + "/requests");
        environment.insert("BRIVEL_DATA_SERVICE_EXIT_DELAY_MS", "500");
        if (drive.recordSyncs) {
            environment.insert("LD_PRELOAD", BRIVEL_SYNC_RECORDER);
            environment.insert("BRIVEL_SYNC_RECORD", base + "/syncs");
        }
        // The sanitized build's program passes over the offscreen plugin's own leak, and accepts
        // the recorder loaded before its runtime.
        environment.insert("ASAN_OPTIONS",
                           environment.value("ASAN_OPTIONS") + ":fast_unwind_on_malloc=0:verify_asan_link_order=0");
        environment.insert("LSAN_OPTIONS", "suppressions=" + base + "/lsan.supp");
        return environment;
    }

    ToolRun runTool(const Drive& drive = Drive())
    {
        if (!drive.language.isEmpty())
            setLanguage(drive.language);
        ToolProcess tool(drive.asNobody);
        tool.setProcessEnvironment(environment(drive));
        tool.setProcessChannelMode(QProcess::SeparateChannels);
        tool.start(kTool, QStringList());
        ToolRun result;
        if (!tool.waitForFinished(120000)) {
            tool.kill();
            tool.waitForFinished();
            return result;
        }
        result.exitCode = tool.exitStatus() == QProcess::CrashExit ? -1 : tool.exitCode();
        result.output = tool.readAllStandardOutput().trimmed().toStdString();
        result.log = QString::fromUtf8(tool.readAllStandardError());
        return result;
    }

    // The requests the data service received: "path contentType body" per request.
    static QStringList requests()
    {
        QStringList seen;
        for (const QByteArray& line : readAll(base + "/requests").split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject request = QJsonDocument::fromJson(line).object();
            seen << request["path"].toString() + " " + request["contentType"].toString("-") + " " +
                        QString(QJsonDocument::fromJson(request["body"].toString().toUtf8())
                                    .toJson(QJsonDocument::Compact));
        }
        return seen;
    }

    // Every entry below the folder, hidden ones included, with its bytes or link text, by relative
    // path; folders as "/".
    static QMap<QString, QByteArray> tree(const QString& folder)
    {
        QMap<QString, QByteArray> entries;
        constexpr QDir::Filters kAll = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        for (QDirIterator it(folder, kAll, QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = it.next();
            const QFileInfo info(path);
            entries.insert(QDir(folder).relativeFilePath(path), info.isSymLink()
                                                                    ? "-> " + QFile::encodeName(info.symLinkTarget())
                                                                : info.isDir() ? QByteArray("/")
                                                                               : readAll(path));
        }
        return entries;
    }

    static QString cleanedUp()
    {
        return "What the move had put into '" + newRoot + "' was removed; the application data root '" + oldRoot +
               "' was not changed.";
    }

    static QTemporaryDir* home;
    static QString base;
    static QString oldRoot;
    static QString newRoot;
    bool mounted = false;
};

QTemporaryDir* DataRootMoveTool::home = nullptr;
QString DataRootMoveTool::base;
QString DataRootMoveTool::oldRoot;
QString DataRootMoveTool::newRoot;

TEST_F(DataRootMoveTool, RefusalsBeforeTheMoveChangeNothing)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        Drive drive;
        QString output;
        QStringList requests;
    };
    const QString settingsFile = oldRoot + "/settings/settingsNew.xml";
    const QString dialog = "critical: Move application data root: ";
    ToolProcess product(Drive().asNobody);
    const Case cases[] = {
        {"cancel", [] {}, typed("cancel"), "", {}},
        {"no settings folder",
         [] { setSettingsFolder(QString()); },
         {},
         kError + "Settings folder '' does not exist",
         {}},
        {"missing settings folder",
         [] { setSettingsFolder(base + "/nowhere/settings"); },
         {},
         kError + "Settings folder '" + base + "/nowhere/settings' does not exist",
         {}},
        {"root folder",
         [] { setSettingsFolder("/tmp"); },
         {},
         kError + "The application data root '/' cannot be moved",
         {}},
        {"no settings file",
         [&] { QFile::remove(settingsFile); },
         {},
         kError + "The application data root '" + oldRoot + "' cannot be moved: '" + settingsFile + "' is missing",
         {}},
        {"settings file not XML",
         [&] { ASSERT_TRUE(writeText(settingsFile, "<Settings><Group>")); },
         {},
         kError + "Cannot parse settings file '" + settingsFile + "'",
         {}},
        {"no data-root preference",
         [&] { ASSERT_TRUE(writeText(settingsFile, "<Settings><Group/></Settings>")); },
         {},
         kError + "Failed to update the application data root in settings file '" + settingsFile + "'",
         {}},
        {"new root inside",
         [] {},
         typed(oldRoot + "/tickets"),
         dialog + "Folder '" + oldRoot +
             "/tickets' is the current application data root or lies inside it. Please, choose another folder",
         {}},
        {"a name the copy would take",
         [] {
             ASSERT_TRUE(writeText(newRoot + "/tickets", "the user's own file"));
             ASSERT_TRUE(QFile::link("nowhere", newRoot + "/flows"));
         },
         {},
         kError + "Failed to copy data root: the new application data root '" + newRoot +
             "' already holds 'flows', 'tickets', which the copy would replace. Nothing was copied",
         {}},
        {"one product program running",
         [&] {
             product.start(productProgram(), {"600"});
             ASSERT_TRUE(product.waitForStarted());
             ASSERT_TRUE(waitFor([&] {
                 return QFileInfo(QString("/proc/%1/exe").arg(product.processId())).symLinkTarget() == productProgram();
             }));
         },
         {},
         dialog + "Cannot move the application data root because the following Brivel processes are running:\n" +
             "BrivelWatchdog ({pid})\n\nPlease, quit Brivel or terminate these processes manually.",
         {}},
        {"service refuses",
         [] {},
         withService("error-message"),
         kError + "Failed to clear data root in BrivelDataService",
         {kUpdate}},
        {"a record that is not one of the tool's",
         [] { ASSERT_TRUE(writeText(recordFile(), "{\"oldRoot\": \"/\"}")); },
         {},
         kError + "The record of an earlier move '" + recordFile() +
             "' cannot be read. Check the folders it names before you remove it",
         {}},
    };
    for (const Case& c : cases) {
        fresh();
        c.prepare();
        const QString storedBefore = settingsFolder();
        const QMap<QString, QByteArray> oldBefore = tree(oldRoot);
        const QMap<QString, QByteArray> newBefore = tree(newRoot);
        const ToolRun result = runTool(c.drive);
        // The product's pid is known only once it runs.
        const QString output = QString(c.output).replace("{pid}", QString::number(product.processId()));
        product.kill();
        product.waitForFinished();
        EXPECT_EQ(result.exitCode, 255) << c.name;
        EXPECT_EQ(result.output, output.toStdString()) << c.name;
        EXPECT_EQ(requests(), c.requests) << c.name;
        EXPECT_EQ(tree(oldRoot), oldBefore) << c.name;
        EXPECT_EQ(tree(newRoot), newBefore) << c.name;
        EXPECT_EQ(settingsFolder(), storedBefore) << c.name;
        EXPECT_EQ(QFileInfo::exists(recordFile()), c.output.contains("The record of an earlier move")) << c.name;
    }
}

// Every file arrived and every ticket and flow names the new root only; the settings file's
// preference and the store name it too.
void expectCompleteNewRoot(const QMap<QString, QByteArray>& before, const QMap<QString, QByteArray>& after,
                           const QString& oldRoot, const QString& newRoot)
{
    int documents = 0;
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        if (!it.key().startsWith("tickets/") && !it.key().startsWith("flows/") && !it.key().startsWith("settings/") &&
            !it.key().startsWith("Logs/") && !it.key().startsWith("Backing/"))
            continue;  // never copied: loose files and hidden folders
        ASSERT_TRUE(after.contains(it.key())) << it.key().toStdString();
        if (it.key().startsWith("settings/") || it.value() == "/")
            continue;
        if (!it.key().startsWith("tickets/") && !it.key().startsWith("flows/")) {
            EXPECT_EQ(after[it.key()], it.value()) << it.key().toStdString();
            continue;
        }
        ++documents;
        const QByteArray& text = after[it.key()];
        EXPECT_TRUE(text.contains(newRoot.toUtf8() + "/")) << it.key().toStdString();
        EXPECT_FALSE(text.contains(oldRoot.toUtf8())) << it.key().toStdString();
    }
    EXPECT_EQ(documents, 3 * 5 + 200);
    EXPECT_TRUE(after["settings/settingsNew.xml"].contains("QSettingsKey=\"ApplicationData/ApplicationDataRoot\">" +
                                                           newRoot.toUtf8() + "</UserPreference>"));
    EXPECT_TRUE(after["flows/flow0000.sflow"].contains("version=\"12\""));
}

TEST_F(DataRootMoveTool, MovesTheWholeRootAndTellsTheService)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QString serviceMode;
        QString output;
        QStringList oldRootKeeps;
    };
    const Case cases[] = {
        {"plain", [] {}, "ok", "information: Application data root: " + kMoved, {}},
        // A service that answers its exit request but goes on running is ended by the tool.
        {"service stays", [] {}, "exit-ignored", "information: Application data root: " + kMoved, {}},
        {"items never moved",
         [] {
             ASSERT_TRUE(writeText(oldRoot + "/loose.txt", "not copied"));
             ASSERT_TRUE(writeText(oldRoot + "/.cache/kept", "hidden"));
         },
         "ok",
         "warning: Application data root: " + kMoved + ". The old application data root '" + oldRoot +
             "' still holds 2 items that were not moved: '.cache', 'loose.txt'. Move them to the new application data "
             "root or keep them before you delete the old one",
         {".cache", ".cache/kept", "loose.txt"}},
    };
    for (const Case& c : cases) {
        fresh();
        c.prepare();
        const QMap<QString, QByteArray> before = tree(oldRoot);
        const ToolRun result = runTool(withService(c.serviceMode));
        EXPECT_EQ(result.exitCode, 0) << c.name;
        EXPECT_EQ(result.output, c.output.toStdString()) << c.name;
        EXPECT_EQ(requests(), (QStringList{kUpdate, kExit})) << c.name;
        EXPECT_EQ(result.log.contains("did not exit when asked; it is ended"), c.serviceMode == "exit-ignored")
            << c.name;
        EXPECT_EQ(settingsFolder(), newRoot + "/settings") << c.name;
        expectCompleteNewRoot(before, tree(newRoot), oldRoot, newRoot);
        if (c.oldRootKeeps.isEmpty())
            EXPECT_FALSE(QFileInfo::exists(oldRoot)) << c.name;
        else
            EXPECT_EQ(tree(oldRoot).keys(), c.oldRootKeeps) << c.name;
        EXPECT_FALSE(QFileInfo::exists(recordFile())) << c.name;
        EXPECT_TRUE(processesWith("webmain.js", "BRIVEL_DATA_SERVICE_RECORD=" + QFile::encodeName(base) + "/requests")
                        .isEmpty())
            << c.name;
    }
    EXPECT_GT(QImage(base + "/dialog.png").width(), 100);
}

TEST_F(DataRootMoveTool, AFailureInAnyStepLeavesTheOldRootAndTheStoreAsTheyWere)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a second user and a small file system";
    struct Case {
        const char* name;
        std::function<bool()> prepare;  // false: the case cannot be made here
        Drive drive;
        QString refusal;  // the beginning of the message, before what the move says it cleaned up
    };
    // Items of root's that the second user, who runs the tool, may read but not change.
    const auto rootOwned = [](const QString& path, QFile::Permissions permissions) {
        return run("chown", {"root:root", path}) && QFile::setPermissions(path, permissions);
    };
    const QFile::Permissions readOnly =
        QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    const Case cases[] = {
        {"copy: a file the user cannot read",
         [&] { return rootOwned(oldRoot + "/Logs/log0.txt", QFile::ReadOwner | QFile::WriteOwner); }, Drive(),
         kError + "Failed to copy data root: "},
        {"copy: a full disk", [this] { return mountSmallNewRoot(); }, Drive(), kError + "Failed to copy data root: "},
        {"tickets: a job folder the user cannot write",
         [&] { return rootOwned(oldRoot + "/tickets/job00001", readOnly); }, Drive(),
         kError + "Failed to update job tickets"},
        {"flows: a flows folder the user cannot write", [&] { return rootOwned(oldRoot + "/flows", readOnly); },
         Drive(), kError + "Failed to update flows"},
        {"settings file: a settings folder the user cannot write",
         [&] { return rootOwned(oldRoot + "/settings", readOnly); }, Drive(),
         kError + "Failed to save settings file '" + newRoot + "/settings/settingsNew.xml'"},
        {"store: a store the user cannot write",
         [&] {
             return rootOwned(base + "/config/Talmero", readOnly) &&
                    rootOwned(storeFile(), QFile::ReadOwner | QFile::ReadOther);
         },
         Drive(), kError + "Failed to save settings file '" + storeFile() + "'"},
        {"a product program started during the copy", [] { return true; }, actingAt("Step 3 of 4", productProgram()),
         kError + "Cannot move the application data root because the following Brivel processes are running:\n"
                  "BrivelWatchdog ("},
    };
    for (const Case& c : cases) {
        fresh();
        ASSERT_TRUE(writeText(newRoot + "/notes.txt", "the user's own file")) << c.name;
        ASSERT_TRUE(c.prepare()) << c.name;
        const QString storedBefore = settingsFolder();
        const QMap<QString, QByteArray> oldBefore = tree(oldRoot);
        const QMap<QString, QByteArray> newBefore = tree(newRoot);
        const ToolRun result = runTool(c.drive);
        EXPECT_EQ(result.exitCode, 255) << c.name << result.log.toStdString();
        const QString output = QString::fromStdString(result.output);
        EXPECT_TRUE(output.startsWith(c.refusal)) << c.name << ": " << result.output;
        EXPECT_TRUE(output.endsWith("\n\n" + cleanedUp())) << c.name << ": " << result.output;
        EXPECT_EQ(requests(), (QStringList{kUpdate, kExit})) << c.name;
        EXPECT_EQ(tree(oldRoot), oldBefore) << c.name;
        EXPECT_EQ(tree(newRoot), newBefore) << c.name;
        EXPECT_EQ(settingsFolder(), storedBefore) << c.name;
        EXPECT_FALSE(QFileInfo::exists(recordFile())) << c.name;
        for (qint64 pid : processesWith(QFile::encodeName(productProgram())))
            ::kill(pid_t(pid), SIGKILL);
    }
}

TEST_F(DataRootMoveTool, AKilledMoveIsUndoneOrFinishedAtTheNextStart)
{
    const QString question = "question: Application data root: The last move of the application data root from '" +
                             oldRoot + "' to '" + newRoot + "' stopped while %1. ";
    const QString undo = "The settings still name the old application data root. Undo the move by removing what it "
                         "put into '" +
                         newRoot + "'? [Cancel|Undo]";
    const QString finish = "The settings already name the new application data root. Finish the move by removing "
                           "what is left of the moved folders in '" +
                           oldRoot + "'? [Cancel|Finish]";
    const QString undone = "information: Application data root: The last move was undone. " + cleanedUp();
    struct Case {
        QString step;
        QString stage;
        bool finished;
    };
    const Case cases[] = {
        {"Step 1 of 4", "copying the data root", false},
        {"Step 2 of 4", "updating job tickets", false},
        {"Step 3 of 4", "updating flows", false},
        {"Step 4 of 4", "removing the old data root", true},
    };
    for (const Case& c : cases) {
        fresh();
        ASSERT_TRUE(writeText(newRoot + "/notes.txt", "the user's own file"));
        const QString storedBefore = settingsFolder();
        const QMap<QString, QByteArray> oldBefore = tree(oldRoot);
        const QMap<QString, QByteArray> newBefore = tree(newRoot);
        const std::string name = c.step.toStdString();
        EXPECT_EQ(runTool(actingAt(c.step, "kill")).exitCode, -1) << name;
        ASSERT_TRUE(QFileInfo::exists(recordFile())) << name;

        // Declined, nothing changes and the next start asks again.
        Drive declining;
        declining.acceptQuestions = false;
        const QString asked = question.arg(c.stage) + (c.finished ? finish : undo);
        const ToolRun declined = runTool(declining);
        EXPECT_EQ(declined.exitCode, 255) << name;
        EXPECT_EQ(declined.output, asked.toStdString()) << name;
        ASSERT_TRUE(QFileInfo::exists(recordFile())) << name;

        const ToolRun resumed = runTool();
        EXPECT_FALSE(QFileInfo::exists(recordFile())) << name;
        EXPECT_EQ(requests(), (QStringList{kUpdate, kExit})) << name;
        if (c.finished) {
            EXPECT_EQ(resumed.exitCode, 0) << name;
            EXPECT_EQ(resumed.output, (asked + "\ninformation: Application data root: " + kMoved).toStdString())
                << name;
            EXPECT_FALSE(QFileInfo::exists(oldRoot)) << name;
            EXPECT_EQ(settingsFolder(), newRoot + "/settings") << name;
            expectCompleteNewRoot(oldBefore, tree(newRoot), oldRoot, newRoot);
        } else {
            EXPECT_EQ(resumed.exitCode, 255) << name;
            EXPECT_EQ(resumed.output, (asked + "\n" + undone).toStdString()) << name;
            EXPECT_EQ(tree(oldRoot), oldBefore) << name;
            EXPECT_EQ(tree(newRoot), newBefore) << name;
            EXPECT_EQ(settingsFolder(), storedBefore) << name;
        }
    }
}

TEST_F(DataRootMoveTool, TheDataServiceEndsWithTheTool)
{
    Drive drive = withService("silent");
    ToolProcess tool(drive.asNobody);
    tool.setProcessEnvironment(environment(drive));
    tool.start(kTool, QStringList());
    ASSERT_TRUE(tool.waitForStarted());
    const QByteArray ours = "BRIVEL_DATA_SERVICE_RECORD=" + QFile::encodeName(base) + "/requests";
    ASSERT_TRUE(waitFor([&] { return !processesWith("webmain.js", ours).isEmpty(); }));
    ::kill(pid_t(tool.processId()), SIGKILL);
    tool.waitForFinished();
    EXPECT_TRUE(waitFor([&] { return processesWith("webmain.js", ours).isEmpty(); }, 5000));
}

TEST_F(DataRootMoveTool, AnOldRootThatCannotBeRemovedIsToldAsSuch)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a second user";
    // The second user may copy a folder of root's but not empty it.
    ASSERT_TRUE(writeText(oldRoot + "/Logs/locked/kept.txt", "root's"));
    ASSERT_TRUE(run("chown", {"-R", "root:root", oldRoot + "/Logs/locked"}));
    const ToolRun result = runTool();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output,
              ("warning: Application data root: " + kMoved +
               ". Note that BrivelDataRootMove could not remove the old application data root '" + oldRoot +
               "'. Probably some files are still in use. Please, remove the old data root manually when "
               "all the files are released")
                  .toStdString());
    EXPECT_EQ(settingsFolder(), newRoot + "/settings");
    // What could not be removed stays, under whatever name its removal gave it.
    const QMap<QString, QByteArray> kept = tree(oldRoot);
    EXPECT_EQ(
        std::count_if(kept.keyBegin(), kept.keyEnd(),
                      [&kept](const QString& path) { return path.endsWith("/kept.txt") && kept[path] == "root's"; }),
        1);
}

TEST_F(DataRootMoveTool, DocumentsPassedOverAndLinksIntoTheOldRootAreLoggedAndCounted)
{
    ASSERT_TRUE(writeText(oldRoot + "/tickets/job00001/broken.xml", "<JobTicket><Path>" + oldRoot.toUtf8() + "/x"));
    ASSERT_TRUE(writeText(oldRoot + "/tickets/job00001/other.xml", "<Other/>"));
    ASSERT_TRUE(writeText(oldRoot + "/flows/broken.sflow", "<Flow version=\"3\">"));
    // Its owner may not read it: the copy lends the owner access for a moment, the copy keeps the mode.
    ASSERT_TRUE(writeText(oldRoot + "/tickets/job00002/private.xml", "<JobTicket/>"));
    if (Drive().asNobody) {
        ASSERT_TRUE(run("chown", {"65534:65534", oldRoot + "/tickets/job00002/private.xml"}));
    }
    ASSERT_TRUE(QFile::setPermissions(oldRoot + "/tickets/job00002/private.xml", QFile::WriteOwner));
    ASSERT_TRUE(QFile::link(oldRoot + "/Backing/big0.pdf", oldRoot + "/Logs/absolute.pdf"));
    ASSERT_TRUE(QFile::link("../Backing/big0.pdf", oldRoot + "/Logs/relative.pdf"));
    ASSERT_TRUE(QFile::link("/usr/share", oldRoot + "/Logs/elsewhere"));
    const ToolRun result = runTool();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, ("information: Application data root: " + kMoved +
                              "\n\n4 documents could not be read and were left as they were; they still name the old "
                              "application data root. 1 symbolic links still point into the old application data "
                              "root. Each one is listed in the log.")
                                 .toStdString());
    for (const char* document : {"/tickets/job00001/broken.xml", "/tickets/job00001/other.xml", "/flows/broken.sflow"})
        EXPECT_EQ(result.log.count("Passed over '" + newRoot + document + "': it is not a well-formed"), 1) << document;
    EXPECT_EQ(result.log.count("Passed over '" + newRoot + "/tickets/job00002/private.xml': it cannot be read"), 1);
    EXPECT_EQ(result.log.count("points into the old application data root"), 1);
    EXPECT_EQ(result.log.count("Symbolic link '" + newRoot + "/Logs/absolute.pdf'"), 1);
}

TEST_F(DataRootMoveTool, TheNewRootIsOnDiskBeforeTheSettingsNameIt)
{
    Drive drive;
    drive.recordSyncs = true;
    ASSERT_EQ(runTool(drive).exitCode, 0);
    const QStringList syncs = QString::fromUtf8(readAll(base + "/syncs")).split('\n', Qt::SkipEmptyParts);
    const auto first = [&syncs](const std::function<bool(const QString&)>& matches) {
        for (int i = 0; i < syncs.size(); ++i) {
            if (matches(syncs[i]))
                return i;
        }
        return int(syncs.size());
    };
    const int newRootSynced = first([](const QString& line) { return line == "syncfs " + newRoot; });
    const int settingsWritten =
        first([](const QString& line) { return line.endsWith(" " + newRoot + "/settings/settingsNew.xml"); });
    const int storeWritten = first([](const QString& line) { return line.endsWith(" " + storeFile()); });
    const int oldRootTouched = first([](const QString& line) {
        return line.startsWith("rename " + oldRoot + "/") || line.startsWith("remove " + oldRoot + "/");
    });
    const int recordSynced = first([](const QString& line) { return line.startsWith("fsync " + base + "/data/"); });
    const int firstCopy = first([](const QString& line) { return line.contains(newRoot + "/.BrivelDataRootMove-"); });
    ASSERT_LT(oldRootTouched, syncs.size()) << syncs.join("\n").toStdString();
    EXPECT_LT(newRootSynced, settingsWritten);
    EXPECT_LT(settingsWritten, storeWritten);
    EXPECT_LT(storeWritten, oldRootTouched);
    EXPECT_LT(recordSynced, firstCopy);
    // The store itself reaches the disk before it is renamed into place.
    EXPECT_EQ(syncs.value(storeWritten - 1).left(6), "fsync ");
}

TEST_F(DataRootMoveTool, RefusesToRunTwice)
{
    Drive waiting = typed(kNoDriver);
    ToolProcess first(waiting.asNobody);
    first.setProcessEnvironment(environment(waiting));
    first.start(kTool, QStringList());
    ASSERT_TRUE(first.waitForStarted(10000));
    QThread::msleep(1000);
    const ToolRun second = runTool(typed("cancel"));
    first.kill();
    first.waitForFinished();
    EXPECT_EQ(second.exitCode, 255);
    EXPECT_EQ(second.output,
              std::string("critical: Application data root error: Another instance of BrivelDataRootMove is running"));
    EXPECT_TRUE(requests().isEmpty());
}

TEST_F(DataRootMoveTool, QtsOwnButtonsFollowTheLanguage)
{
    EXPECT_EQ(runTool(actingAt("Step 2 of 4", "kill")).exitCode, -1);
    Drive german;
    german.language = "Deutsch";
    german.acceptQuestions = false;
    const ToolRun result = runTool(german);
    EXPECT_EQ(result.exitCode, 255);
    // "Abbrechen" is Qt's own text for its Cancel button.
    EXPECT_TRUE(QString::fromStdString(result.output).endsWith("[Abbrechen|Rückgängig machen]")) << result.output;
}

}  // namespace
