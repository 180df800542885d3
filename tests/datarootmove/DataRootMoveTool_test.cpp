// Tests the tool as a whole, as users meet it: the program built with the scripted driver, on the
// offscreen platform, starting the data service's stand-in itself, with a private settings store.
// Failures are made with real means (a program named like the product's, SIGKILL, a library that
// records the disk syncs) and afterwards the old root, the new root, the settings store and the
// move record are looked at. The checks and steps on their own are tested without the program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTextCodec>

#include <algorithm>
#include <ctime>
#include <functional>
#include <iostream>
#include <memory>
#include <tuple>
#include <vector>

#include "DataServiceTestSupport.h"
#include "ToolTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/compat/kernlib/StrictReaders.h"

namespace {

using tooltest::readAll;
using tooltest::tree;
using tooltest::waitFor;
using tooltest::writeText;

const QString kError = "critical: Application data root error: ";
const QString kMoved =
    "The application data root was moved successfully. Changes will take effect on the next startup of Brivel";
const QString kUpdate =
    R"(/transaction application/json [{"collection":"ServerSettings","flush":true,"operation":"update","query":{},"set":{"applicationData.applicationDataRoot":""}}])";
const QString kExit = "/exit - ";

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

// The process's executable; empty while it cannot be read.
QString executableOf(qint64 pid)
{
    return QFileInfo(QString("/proc/%1/exe").arg(pid)).symLinkTarget();
}

// Runs a program as the tests' tool user when the tests run as root, else as the caller.
class ToolProcess : public QProcess {
public:
    ToolProcess() : user_(::geteuid() == 0 ? tooltest::toolUser() : 0) {}

protected:
    void setupChildProcess() override
    {
        if (user_ != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(user_) != 0 || ::setuid(user_) != 0))
            ::_exit(250);
    }

private:
    uid_t user_;
};

struct ToolRun {
    int exitCode = -1;
    std::string output;  // the windows the driver answered, one line each
    QString log;         // the tool's standard error
};

// How one run of the tool is driven.
struct Drive {
    QString answer;  // typed into the dialog; empty: the new root
    QString serviceMode = "ok";
    QString actAt;   // the beginning of a step's label
    QString action;  // "kill", or a program to start there
    bool acceptQuestions = true;
    QString language;  // the interface language; empty: none set
    bool recordSyncs = false;
    QString killAfterRename;  // the tool is killed right after its first rename to a path holding this
    QString killAtModeOf;     // ... or right after the mode change of this item numbered killAtModeCount
    int killAtModeCount = 0;
    // The shell command `run` is run to its end right after the first rename to a path holding
    // runAfterRename; the tool is killed right after its first removal of a path holding killAfterRemove.
    QString runAfterRename;
    QString run;
    QString killAfterRemove;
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

class DataRootMoveTool : public tooltest::TestRootFixture {
protected:
    void SetUp() override { fresh(); }
    void TearDown() override
    {
        for (qint64 pid : processesWith(QFile::encodeName(base)))
            ::kill(pid_t(pid), SIGKILL);
        // A case that mounted over a copy and stopped before it was undone.
        ::umount2(QFile::encodeName(newRoot + "/flows").constData(), MNT_DETACH);
    }

    // The home as the tool finds it: the old root, an empty new root, the store, the port file and
    // a private runtime folder, all the tool user's. The product's programs are made once.
    void fresh()
    {
        freshHome({"bin"});
        // Held until the next case: the data service binds it beside this socket, and no one else gets it.
        servicePort = std::make_unique<networktest::LoopbackPort>(networktest::LoopbackPort::Use::Shareable);
        ASSERT_GT(servicePort->Port(), 1);
        ASSERT_TRUE(writePortsFile(base + "/data", QByteArray::number(servicePort->Port() - 1)));
        writeText(base + "/lsan.supp", "leak:libqoffscreen.so\n");
        ASSERT_TRUE(QDir().mkpath(base + "/runtime"));
        ASSERT_TRUE(QFile::setPermissions(base + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        if (::geteuid() == 0) {
            ASSERT_TRUE(tooltest::giveTo(base, tooltest::toolUser()));
        }
    }

    // What a case made after the home was set up is the tool user's too.
    static void giveToTheTool(const QString& path)
    {
        if (::geteuid() == 0) {
            ASSERT_TRUE(tooltest::giveTo(path, tooltest::toolUser()));
        }
    }

    // A record of a move stopped in its removal, well formed but for its old root (JSON text) and what
    // `placed` adds to its placed item.
    static void writeRecordWithOldRoot(const QByteArray& root, const QByteArray& placed = QByteArray())
    {
        writeText(recordFile(), R"({"oldRoot":")" + root + R"(","newRoot":")" + newRoot.toUtf8() +
                                    R"(","stage":5,"copyBegan":"7","staging":".BrivelDataRootMove-x-","placed":[)"
                                    R"({"name":"tickets","device":"1","inode":"2","files":"3","bytes":"4",)"
                                    R"("sourceDevice":"5","sourceInode":"6","sourceFiles":"3","sourceBytes":"4",)"
                                    R"("sourceLate":"0")" +
                                    placed + "}]}");
    }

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
        environment.insert("BRIVEL_DRM_DRIVE", drive.answer.isEmpty() ? newRoot : drive.answer);
        environment.insert("BRIVEL_DRM_DRIVE_SCREENSHOT", base + "/dialog.png");
        environment.insert("BRIVEL_DRM_DRIVE_AT", drive.actAt);
        environment.insert("BRIVEL_DRM_DRIVE_ACTION", drive.action);
        environment.insert("BRIVEL_DRM_DRIVE_QUESTIONS", drive.acceptQuestions ? "accept" : "cancel");
        // A service that stays after its exit request is ended after a short wait; one that obeys
        // is waited for as long as the tool would wait, so that a loaded machine never makes it
        // look like one that stays.
        if (drive.serviceMode == "exit-ignored")
            environment.insert("BRIVEL_DRM_SERVICE_EXIT_WAIT_MS", "300");
        environment.insert("BRIVEL_DATA_SERVICE_EXIT_DELAY_MS", "100");
        environment.insert("BRIVEL_DATA_SERVICE_MODE", drive.serviceMode);
        environment.insert("BRIVEL_DATA_SERVICE_RECORD", base + "/requests");
        if (drive.recordSyncs || !drive.killAfterRename.isEmpty() || !drive.killAtModeOf.isEmpty() ||
            !drive.runAfterRename.isEmpty() || !drive.killAfterRemove.isEmpty()) {
            environment.insert("LD_PRELOAD", tooltest::reachableSyncRecorder());
            environment.insert("BRIVEL_SYNC_RECORD", base + "/syncs");
            environment.insert("BRIVEL_SYNC_KILL_AFTER", drive.killAfterRename);
            environment.insert("BRIVEL_SYNC_KILL_AT_MODE_OF", drive.killAtModeOf);
            environment.insert("BRIVEL_SYNC_KILL_AT_MODE_COUNT", QString::number(drive.killAtModeCount));
            environment.insert("BRIVEL_SYNC_RUN_AFTER", drive.runAfterRename);
            environment.insert("BRIVEL_SYNC_RUN", drive.run);
            environment.insert("BRIVEL_SYNC_KILL_AFTER_REMOVE", drive.killAfterRemove);
        }
        // The sanitized build's program passes over the offscreen plugin's own leak, and accepts
        // the recorder loaded before its runtime.
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        environment.insert("LSAN_OPTIONS", "suppressions=" + base + "/lsan.supp");
        return environment;
    }

    void start(ToolProcess& tool, const Drive& drive)
    {
        if (!drive.language.isEmpty())
            setLanguage(drive.language);
        tool.setProcessEnvironment(environment(drive));
        tool.setProcessChannelMode(QProcess::SeparateChannels);
        ASSERT_FALSE(tooltest::reachableTool().isEmpty()) << "the tool could not be laid out where its user reaches it";
        tool.start(tooltest::reachableTool(), QStringList());
    }

    ToolRun runTool(const Drive& drive = Drive())
    {
        ToolProcess tool;
        start(tool, drive);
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

    // The data-service processes this fixture's tool started.
    static QList<qint64> ourServices()
    {
        return processesWith("webmain.js", "BRIVEL_DATA_SERVICE_RECORD=" + QFile::encodeName(base) + "/requests");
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

    // A start that finished the move: it asked, said so, and left neither the old root nor the record.
    static void expectFinished(const ToolRun& run);

    std::unique_ptr<networktest::LoopbackPort> servicePort;
};

// The refusals before the move, one row each.
const char* const kRefusals[] = {"Cancel",
                                 "SettingsFileNotXml",
                                 "NewRootInside",
                                 "ANameTheCopyWouldTake",
                                 "OneProductProgramRunning",
                                 "ServiceRefuses",
                                 "ARecordThatIsNotTheTools",
                                 "ARecordWhoseOldRootIsSlashDotDot",
                                 "ARecordWhoseOldRootIsSlashDotDotX",
                                 "ARecordWhoseOldRootIsAResource",
                                 "ARecordWhoseOldRootHoldsNul",
                                 "ARecordWhosePlacedHandleIsANumber",
                                 "AStoreItsUserMayNotWrite",
                                 "AnImmutableStore",
                                 "AnAppendOnlyStore",
                                 "AStoreInAnAppendOnlyFolder",
                                 "ANewRootInAFolderEveryUserMayChange",
                                 "ALinkToSuchANewRoot"};

class ARefusalBeforeTheMove : public DataRootMoveTool, public ::testing::WithParamInterface<int> {};

TEST_P(ARefusalBeforeTheMove, ChangesNothing)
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
    const QString unreadableRecord = kError + "The record of an earlier move '" + recordFile() +
                                     "' cannot be read. Check the folders it names before you remove it";
    ToolProcess product;
    const Case cases[] = {
        {"cancel", [] {}, typed("cancel"), "", {}},
        // One of the checks before the dialog; the others are tested on their own.
        {"settings file not XML",
         [&] { writeText(settingsFile, "<Settings><Group>"); },
         {},
         kError + "Cannot parse settings file '" + settingsFile + "'",
         {}},
        {"new root inside",
         [] {},
         typed(oldRoot + "/tickets"),
         dialog + "Folder '" + oldRoot +
             "/tickets' is the current application data root or lies inside it. Please, choose another folder",
         {}},
        {"a name the copy would take",
         [] {
             writeText(newRoot + "/tickets", "the user's own file");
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
             ASSERT_TRUE(waitFor([&] { return executableOf(product.processId()) == productProgram(); }));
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
         [] { writeText(recordFile(), "{\"oldRoot\": \"/\"}"); },
         {},
         unreadableRecord,
         {}},
        // Roots that path cleaning keeps but that name "/" on disk, a resource path, a NUL.
        {"a record whose old root is /..", [] { writeRecordWithOldRoot("/.."); }, {}, unreadableRecord, {}},
        {"a record whose old root is /../x", [] { writeRecordWithOldRoot("/../x"); }, {}, unreadableRecord, {}},
        {"a record whose old root is :old", [] { writeRecordWithOldRoot(":old"); }, {}, unreadableRecord, {}},
        {"a record whose old root holds NUL",
         [] { writeRecordWithOldRoot(oldRoot.toUtf8() + "\\u0000x"); },
         {},
         unreadableRecord,
         {}},
        // Read as no handle, the copy would be told by its numbers alone.
        {"a record whose placed copy's handle is a number",
         [] { writeRecordWithOldRoot(oldRoot.toUtf8(), R"(,"handle":12)"); },
         {},
         unreadableRecord,
         {}},
        // Found before the data service is told anything and before anything is copied, with what the
        // switch would say.
        {"a store its user may not write",
         [] {
             ASSERT_TRUE(QFile::setPermissions(storeFile(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
         },
         {},
         kError + "Failed to save settings file '" + storeFile() + "'",
         {}},
        {"an immutable store",
         [] {
             if (!tooltest::run("chattr", {"+i", storeFile()}))
                 GTEST_SKIP() << "the file system keeps no immutable flag here";
         },
         {},
         kError + "Failed to save settings file '" + storeFile() + "'",
         {}},
        // Writable by its access bits, yet no rename may replace the file or take a sibling out.
        {"an append-only store",
         [] {
             if (!tooltest::run("chattr", {"+a", storeFile()}))
                 GTEST_SKIP() << "the file system keeps no append-only flag here";
         },
         {},
         kError + "Failed to save settings file '" + storeFile() + "'",
         {}},
        {"a store in an append-only folder",
         [] {
             if (!tooltest::run("chattr", {"+a", QFileInfo(storeFile()).absolutePath()}))
                 GTEST_SKIP() << "the file system keeps no append-only flag here";
         },
         {},
         kError + "Failed to save settings file '" + storeFile() + "'",
         {}},
        // Anybody could rename the new root away and put a folder of their own in its place. Last, as
        // the folder above both roots stays open until the end.
        {"a new root in a folder every user may change",
         [] { ASSERT_TRUE(QFile::setPermissions(base + "/roots", QFileDevice::Permissions(0x7777))); },
         {},
         dialog + "Folder '" + newRoot + "' lies in '" + base +
             "/roots', which every user of this computer can change. Please, choose another folder",
         {}},
        {"a link to such a new root",
         [] {
             ASSERT_TRUE(QFile::setPermissions(base + "/roots", QFileDevice::Permissions(0x7777)));
             ASSERT_TRUE(QFile::link(newRoot, base + "/alias"));
         },
         typed(base + "/alias"),
         dialog + "Folder '" + base + "/alias' lies in '" + base +
             "/roots', which every user of this computer can change. Please, choose another folder",
         {}},
    };
    ASSERT_EQ(std::size(cases), std::size(kRefusals));
    const Case& c = cases[GetParam()];
    c.prepare();
    if (IsSkipped())
        return;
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
    EXPECT_EQ(QFileInfo::exists(recordFile()), c.output == unreadableRecord) << c.name;
    ASSERT_TRUE(QFile::setPermissions(base + "/roots", QFileDevice::Permissions(0x7755)));
    tooltest::run("chattr", {"-ia", storeFile()});
    tooltest::run("chattr", {"-a", QFileInfo(storeFile()).absolutePath()});
}

INSTANTIATE_TEST_SUITE_P(DataRootMoveTool, ARefusalBeforeTheMove, ::testing::Range(0, int(std::size(kRefusals))),
                         [](const ::testing::TestParamInfo<int>& info) { return kRefusals[info.param]; });

const char* const kWholeMoves[] = {"Plain", "AServiceThatStays", "ItemsNeverMoved"};

class AWholeMove : public DataRootMoveTool, public ::testing::WithParamInterface<int> {};

TEST_P(AWholeMove, MovesTheWholeRootAndTellsTheService)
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
             writeText(oldRoot + "/loose.txt", "not copied");
             writeText(oldRoot + "/.cache/kept", "hidden");
         },
         "ok",
         "warning: Application data root: " + kMoved + ". The old application data root '" + oldRoot +
             "' still holds 2 items that were not moved: '.cache', 'loose.txt'. Move them to the new application data "
             "root or keep them before you delete the old one",
         {".cache", ".cache/kept", "loose.txt"}},
    };
    ASSERT_EQ(std::size(cases), std::size(kWholeMoves));
    const Case& c = cases[GetParam()];
    c.prepare();
    const QMap<QString, QByteArray> before = tree(oldRoot);
    const ToolRun result = runTool(withService(c.serviceMode));
    EXPECT_EQ(result.exitCode, 0) << c.name;
    EXPECT_EQ(result.output, c.output.toStdString()) << c.name;
    EXPECT_EQ(requests(), (QStringList{kUpdate, kExit})) << c.name;
    EXPECT_EQ(result.log.contains("did not exit when asked; it is ended"), c.serviceMode == "exit-ignored") << c.name;
    EXPECT_FALSE(result.log.contains("not given back")) << c.name;
    EXPECT_EQ(settingsFolder(), newRoot + "/settings") << c.name;
    tooltest::expectCompleteNewRoot(before, tree(newRoot), oldRoot, newRoot);
    if (c.oldRootKeeps.isEmpty())
        EXPECT_FALSE(QFileInfo::exists(oldRoot)) << c.name;
    else
        EXPECT_EQ(tree(oldRoot).keys(), c.oldRootKeeps) << c.name;
    EXPECT_FALSE(QFileInfo::exists(recordFile())) << c.name;
    EXPECT_TRUE(ourServices().isEmpty()) << c.name;
    EXPECT_GT(QImage(base + "/dialog.png").width(), 100);
}

INSTANTIATE_TEST_SUITE_P(DataRootMoveTool, AWholeMove, ::testing::Range(0, int(std::size(kWholeMoves))),
                         [](const ::testing::TestParamInfo<int>& info) { return kWholeMoves[info.param]; });

TEST_F(DataRootMoveTool, AProductProgramStartedDuringTheMoveStopsItAndLeavesEverythingAsItWas)
{
    writeText(newRoot + "/notes.txt", "the user's own file");
    const QMap<QString, QByteArray> oldBefore = tree(oldRoot);
    const QMap<QString, QByteArray> newBefore = tree(newRoot);
    const ToolRun result = runTool(actingAt("Step 3 of 4", productProgram()));
    for (qint64 pid : processesWith(QFile::encodeName(productProgram())))
        ::kill(pid_t(pid), SIGKILL);
    EXPECT_EQ(result.exitCode, 255) << result.log.toStdString();
    const QString output = QString::fromStdString(result.output);
    EXPECT_TRUE(output.startsWith(kError +
                                  "Cannot move the application data root because the following Brivel processes are "
                                  "running:\nBrivelWatchdog ("))
        << result.output;
    EXPECT_TRUE(output.endsWith("\n\n" + cleanedUp())) << result.output;
    EXPECT_EQ(requests(), (QStringList{kUpdate, kExit}));
    EXPECT_EQ(tree(oldRoot), oldBefore);
    EXPECT_EQ(tree(newRoot), newBefore);
    EXPECT_EQ(settingsFolder(), oldRoot + "/settings");
    EXPECT_FALSE(QFileInfo::exists(recordFile()));
}

TEST_F(DataRootMoveTool, AKilledMoveIsUndoneAtTheNextStartWithQuestionsInTheUsersLanguage)
{
    writeText(newRoot + "/notes.txt", "the user's own file");
    const QMap<QString, QByteArray> oldBefore = tree(oldRoot);
    const QMap<QString, QByteArray> newBefore = tree(newRoot);
    EXPECT_EQ(runTool(actingAt("Step 2 of 4", "kill")).exitCode, -1);
    ASSERT_TRUE(QFileInfo::exists(recordFile()));

    // Declined, nothing changes and the next start asks again. "Abbrechen" is Qt's own text for its
    // Cancel button.
    Drive german;
    german.language = "Deutsch";
    german.acceptQuestions = false;
    const ToolRun declined = runTool(german);
    EXPECT_EQ(declined.exitCode, 255);
    EXPECT_TRUE(QString::fromStdString(declined.output).endsWith("[Abbrechen|Rückgängig machen]")) << declined.output;
    ASSERT_TRUE(QFileInfo::exists(recordFile()));

    Drive english;
    english.language = "English";
    const ToolRun resumed = runTool(english);
    EXPECT_EQ(resumed.exitCode, 255);
    EXPECT_EQ(resumed.output,
              ("question: Application data root: The last move of the application data root from '" + oldRoot +
               "' to '" + newRoot +
               "' stopped while updating job tickets. The settings still name the old application data root. Undo "
               "the move by removing what it put into '" +
               newRoot +
               "'? [Cancel|Undo]\n"
               "information: Application data root: The last move was undone. " +
               cleanedUp())
                  .toStdString());
    EXPECT_FALSE(QFileInfo::exists(recordFile()));
    EXPECT_EQ(requests(), (QStringList{kUpdate, kExit}));
    EXPECT_EQ(tree(oldRoot), oldBefore);
    EXPECT_EQ(tree(newRoot), newBefore);
    EXPECT_EQ(settingsFolder(), oldRoot + "/settings");
}

// The copy lends the owner read access to an original it may not read. Killed right after the lend
// or right after the give-back, the tool's own Undo leaves every original with its own mode, and
// its message says what it gave back; where nothing was left lent, it says the old root is as it
// was. So does a kill right after the check before the switch lent it again to look inside. A
// stopped move whose record is only discarded (the store names neither root) gives back what it
// lent all the same, and says so.
const char* const kLendKills[] = {"AFileKilledOnceLent",
                                  "AFileKilledOnceGivenBack",
                                  "AFolderKilledOnceLent",
                                  "AFolderKilledOnceGivenBack",
                                  "AFileKilledOnceLentAStoreNamingElsewhere",
                                  "AFolderKilledOnceTheCheckLentIt"};

class AKillWhileAnOriginalIsLent : public DataRootMoveTool, public ::testing::WithParamInterface<int> {};

TEST_P(AKillWhileAnOriginalIsLent, IsUndoneWithItsModeGivenBack)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the tool as a user of its own, who may not read its own file";
    struct Case {
        const char* item;
        mode_t mode;
        int killAt;  // 1: the lend, 2: the give-back, 3: the check's lend
        bool storeElsewhere = false;
    };
    const Case cases[] = {{"Logs/private.log", 0000, 1}, {"Logs/private.log", 0000, 2},       {"Logs/closed", 0300, 1},
                          {"Logs/closed", 0300, 2},      {"Logs/private.log", 0000, 1, true}, {"Logs/closed", 0300, 3}};
    ASSERT_EQ(std::size(cases), std::size(kLendKills));
    const Case& c = cases[GetParam()];
    SCOPED_TRACE(std::string(c.item) + (c.killAt == 2 ? ", killed once given back" : ", killed once lent"));
    writeText(oldRoot + "/Logs/private.log", "private");
    writeText(oldRoot + "/Logs/closed/inner.log", "inner");
    giveToTheTool(oldRoot + "/Logs");
    const QString item = oldRoot + "/" + c.item;
    ASSERT_EQ(::chmod(QFile::encodeName(item).constData(), c.mode), 0);
    const QMap<QString, QByteArray> before = tree(oldRoot);
    Drive killed;
    killed.killAtModeOf = item;
    killed.killAtModeCount = c.killAt;
    ASSERT_EQ(runTool(killed).exitCode, -1);
    ASSERT_TRUE(QFileInfo::exists(recordFile()));

    const QString givenBack = "BrivelDataRootMove had lent their owner access to '" + item +
                              "' to copy, read or remove them; their own modes were given back.";
    if (c.storeElsewhere) {
        setSettingsFolder(base + "/elsewhere/settings");
        const ToolRun discarded = runTool();
        EXPECT_TRUE(
            QString::fromStdString(discarded.output).endsWith("The record of that move is discarded.\n\n" + givenBack))
            << discarded.output;
    } else {
        const ToolRun undone = runTool();
        EXPECT_EQ(undone.exitCode, 255);
        const QString note = c.killAt == 2
                                 ? cleanedUp()
                                 : "What the move had put into '" + newRoot + "' was removed. " + givenBack +
                                       " Nothing else of the application data root '" + oldRoot + "' was changed.";
        EXPECT_TRUE(QString::fromStdString(undone.output)
                        .endsWith("information: Application data root: The last move was undone. " + note))
            << undone.output;
    }
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(item).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.mode);
    EXPECT_EQ(tree(oldRoot), before);
    EXPECT_FALSE(QFileInfo::exists(recordFile()));
}

INSTANTIATE_TEST_SUITE_P(DataRootMoveTool, AKillWhileAnOriginalIsLent, ::testing::Range(0, int(std::size(kLendKills))),
                         [](const ::testing::TestParamInfo<int>& info) { return kLendKills[info.param]; });

// An original below 30 folders of 200-byte names, whose path is longer than any the kernel names:
// a lend of it could be noted with no path, which no later run could give back. The copy lends it
// nothing and fails naming it; killed at the first mode change of an item the kernel cannot name,
// the move is undone all the same. Either way the original keeps its own mode and no record stays.
TEST_F(DataRootMoveTool, AnOriginalDeeperThanTheKernelNamesIsNeverLeftLent)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the tool as a user of its own, who may not read its own file";
    const std::string name(200, 'd');
    const QString top = oldRoot + "/Logs/deep";
    ASSERT_TRUE(QDir().mkpath(top));
    // Made, and looked at again, through descriptors: no path reaches that deep.
    const auto deepest = [&](bool make) {
        int folder = ::open(QFile::encodeName(top).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        for (int level = 0; level < 30 && folder >= 0; ++level) {
            if (make && ::mkdirat(folder, name.c_str(), 0755) != 0)
                ADD_FAILURE() << "cannot make level " << level;
            const int below = ::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            ::close(folder);
            folder = below;
        }
        return folder;
    };
    int folder = deepest(true);
    ASSERT_GE(folder, 0);
    const int file = ::openat(folder, "private.log", O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "private", 7), 7);
    ::close(file);
    ::close(folder);
    giveToTheTool(oldRoot + "/Logs");
    folder = deepest(false);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::fchmodat(folder, "private.log", 0000, 0), 0);
    ::close(folder);

    Drive killed;
    killed.killAtModeOf = "?";  // what the kill preload calls an item the kernel cannot name
    killed.killAtModeCount = 1;
    ToolRun run = runTool(killed);
    if (run.exitCode == -1) {
        ASSERT_TRUE(QFileInfo::exists(recordFile()));
        run = runTool();
        EXPECT_NE(run.output.find("The last move was undone."), std::string::npos) << run.output;
    } else {
        EXPECT_NE(run.output.find("Failed to copy"), std::string::npos) << run.output;
        EXPECT_NE(run.log.indexOf("/private.log"), -1) << run.log.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(recordFile()));
    folder = deepest(false);
    ASSERT_GE(folder, 0);
    struct stat status {};
    EXPECT_EQ(::fstatat(folder, "private.log", &status, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_EQ(status.st_mode & 07777, 0000u);
    ::close(folder);
    // Path-walking removals give up that deep.
    EXPECT_TRUE(tooltest::run("rm", {"-rf", top}));
}

TEST_F(DataRootMoveTool, TheDataServiceEndsWithTheTool)
{
    ToolProcess tool;
    start(tool, withService("silent"));
    ASSERT_TRUE(tool.waitForStarted());
    ASSERT_TRUE(waitFor([] { return !ourServices().isEmpty(); }));
    ::kill(pid_t(tool.processId()), SIGKILL);
    tool.waitForFinished();
    EXPECT_TRUE(waitFor([] { return ourServices().isEmpty(); }, 5000));
}

TEST_F(DataRootMoveTool, DocumentsPassedOverAndLinksIntoTheOldRootAreLoggedAndCounted)
{
    writeText(oldRoot + "/tickets/job00001/broken.xml", "<JobTicket><Path>" + oldRoot.toUtf8() + "/x");
    writeText(oldRoot + "/tickets/job00001/other.xml", "<Other/>");
    writeText(oldRoot + "/flows/broken.sflow", "<Flow version=\"3\">");
    // Its owner may not read it: the copy lends the owner access for a moment, the copy keeps the mode,
    // and the rewrite lends it again, so that it is rewritten like any other.
    const QString unreadable = oldRoot + "/tickets/job00002/private.xml";
    writeText(unreadable, "<JobTicket><Path>" + oldRoot.toUtf8() + "/Logs/p.txt</Path></JobTicket>");
    if (::geteuid() == 0) {
        ASSERT_TRUE(tooltest::giveTo(unreadable, tooltest::toolUser()));
    }
    ASSERT_TRUE(QFile::setPermissions(unreadable, QFile::WriteOwner));
    ASSERT_TRUE(QFile::link(oldRoot + "/Backing/big0.pdf", oldRoot + "/Logs/absolute.pdf"));
    ASSERT_TRUE(QFile::link("../Backing/big0.pdf", oldRoot + "/Logs/relative.pdf"));
    ASSERT_TRUE(QFile::link("/usr/share", oldRoot + "/Logs/elsewhere"));
    const ToolRun result = runTool();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, ("information: Application data root: " + kMoved +
                              "\n\n3 documents could not be read and were left as they were; they still name the old "
                              "application data root. 1 symbolic links still point into the old application data "
                              "root. Each one is listed in the log.")
                                 .toStdString());
    for (const char* document : {"/tickets/job00001/broken.xml", "/tickets/job00001/other.xml", "/flows/broken.sflow"})
        EXPECT_EQ(result.log.count("Passed over '" + newRoot + document + "': it is not a well-formed"), 1) << document;
    EXPECT_EQ(result.log.count("private.xml"), 0);
    const QString moved = newRoot + "/tickets/job00002/private.xml";
    EXPECT_EQ(readAll(moved), "<JobTicket><Path>" + newRoot.toUtf8() + "/Logs/p.txt</Path></JobTicket>");
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(moved).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0200u);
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

// What the next start asks about a move stopped in its removal.
QString finishQuestion(const QString& oldRoot, const QString& newRoot)
{
    return "question: Application data root: The last move of the application data root from '" + oldRoot + "' to '" +
           newRoot +
           "' stopped while removing the old data root. The settings already name the new application data root. "
           "Finish the move by removing what is left of the moved folders in '" +
           oldRoot + "'? [Cancel|Finish]\n";
}

void DataRootMoveTool::expectFinished(const ToolRun& run)
{
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output,
              (finishQuestion(oldRoot, newRoot) + "information: Application data root: " + kMoved).toStdString());
    EXPECT_FALSE(QFileInfo::exists(oldRoot));
    EXPECT_FALSE(QFileInfo::exists(recordFile()));
}

const char* const kRootsNotAsLeft[] = {"ACopyEmptied", "ACopyReplaced", "ACopyHiddenByAMount",
                                       "AnOriginalRewrittenInPlace"};

class FinishWhileARootIsNotAsLeft : public DataRootMoveTool, public ::testing::WithParamInterface<int> {};

TEST_P(FinishWhileARootIsNotAsLeft, RemovesNothing)
{
    struct Case {
        const char* name;
        QString item;
        QString root;
        std::function<bool()> damage;  // false: the case cannot be made here
        std::function<void()> repair;  // empty: none; else the next start finishes the move
    };
    const QString mountedOver = newRoot + "/flows";
    const Case cases[] = {
        {"emptied",
         "tickets",
         newRoot,
         [] { return QDir(newRoot + "/tickets").removeRecursively() && QDir().mkdir(newRoot + "/tickets"); },
         {}},
        // The same files in a folder made since: only its identity tells.
        {"replaced", "Logs", newRoot,
         [] {
             return QDir().rename(newRoot + "/Logs", base + "/Logs.placed") &&
                    tooltest::run("cp", {"-a", base + "/Logs.placed", newRoot + "/Logs"});
         },
         [] {
             ASSERT_TRUE(QDir(newRoot + "/Logs").removeRecursively());
             ASSERT_TRUE(QDir().rename(base + "/Logs.placed", newRoot + "/Logs"));
         }},
        // A disk not mounted where it was, or an empty one mounted over it.
        {"hidden by a mount", "flows", newRoot,
         [&] {
             return QDir().mkpath(base + "/empty") &&
                    ::mount(QFile::encodeName(base + "/empty").constData(), QFile::encodeName(mountedOver).constData(),
                            nullptr, MS_BIND, nullptr) == 0;
         },
         [&] { ASSERT_EQ(::umount2(QFile::encodeName(mountedOver).constData(), MNT_DETACH), 0); }},
        // Same files, same bytes, other contents: only its date tells that its copy lacks them.
        {"an original rewritten in place",
         "Logs",
         oldRoot,
         [] { return tooltest::rewriteInPlace(oldRoot + "/Logs/log1.txt"); },
         {}},
    };
    ASSERT_EQ(std::size(cases), std::size(kRootsNotAsLeft));
    const Case& c = cases[GetParam()];
    const QMap<QString, QByteArray> before = tree(oldRoot);
    ASSERT_EQ(runTool(actingAt("Step 4 of 4", "kill")).exitCode, -1) << c.name;
    ASSERT_EQ(settingsFolder(), newRoot + "/settings") << c.name;
    if (!c.damage()) {
        GTEST_SKIP() << c.name << ": cannot be made here";
    }
    const QMap<QString, QByteArray> damaged = tree(oldRoot);
    const ToolRun refused = runTool();
    EXPECT_EQ(refused.exitCode, 255) << c.name;
    EXPECT_EQ(refused.output,
              (finishQuestion(oldRoot, newRoot) +
               "warning: Application data root: The settings name the new application data root '" + newRoot +
               "', but BrivelDataRootMove removed nothing from the old application data root '" + oldRoot + "': '" +
               c.item + "' in '" + c.root +
               "' are not as the move left them. Check them before Brivel starts; the next start of "
               "BrivelDataRootMove offers to finish the move again")
                  .toStdString())
        << c.name;
    EXPECT_EQ(tree(oldRoot), damaged) << c.name;
    EXPECT_TRUE(QFileInfo::exists(recordFile())) << c.name;
    if (!c.repair)
        return;
    c.repair();
    SCOPED_TRACE(c.name);
    expectFinished(runTool());
    tooltest::expectCompleteNewRoot(before, tree(newRoot), oldRoot, newRoot);
}

INSTANTIATE_TEST_SUITE_P(DataRootMoveTool, FinishWhileARootIsNotAsLeft,
                         ::testing::Range(0, int(std::size(kRootsNotAsLeft))),
                         [](const ::testing::TestParamInfo<int>& info) { return kRootsNotAsLeft[info.param]; });

// Sets the file's access and modification times; false when it cannot.
bool setTimes(const QString& path, const timespec& accessed, const timespec& modified)
{
    const timespec times[2] = {accessed, modified};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// Dates the file a day ahead of the clock, as a restore from a machine whose clock ran ahead does.
bool dateAhead(const QString& path)
{
    const timespec ahead{::time(nullptr) + 24 * 60 * 60, 123456789};
    return setTimes(path, ahead, ahead);
}

// Rewrites the file at its size and puts its times back, as cp -p, rsync -t and tar x do.
bool rewriteWithTimesPutBack(const QString& path)
{
    struct stat before;
    return ::stat(QFile::encodeName(path).constData(), &before) == 0 && tooltest::rewriteInPlace(path) &&
           setTimes(path, before.st_atim, before.st_mtim);
}

// Between a kill at the start of the removal and Finish, each original file is judged on its own,
// at least by its size and modification time and by the time the kernel alone sets, dated ahead of
// the clock or not: Finish removes nothing and names the original. What the removal itself does (a
// folder set aside, a name of a file of several names gone) still finishes.
// The rows of Finish's judgement, one test each.
const char* const kFinishRows[] = {"DatedAheadRewrittenAtItsSize",      "DatedAheadShrunk",
                                   "DatedAheadGoneAndAnotherRewritten", "RewrittenTimesPutBack",
                                   "DatedAheadRewrittenTimesPutBack",   "SetAsideThenAFileRewrittenTimesPutBack",
                                   "SetAsideAndOneNameOfTwoGone"};

class FinishAfterAChange : public DataRootMoveTool, public ::testing::WithParamInterface<int> {};

TEST_P(FinishAfterAChange, RemovesNoOriginalChangedSinceTheMoveCheckedIt)
{
    const QString logs = oldRoot + "/Logs/";
    struct Case {
        const char* name;
        std::function<bool()> before;  // before the move
        std::function<bool()> change;  // between the kill and Finish
        bool finishes;
    };
    const Case cases[] = {
        {"a file dated ahead rewritten at its size", [&] { return dateAhead(logs + "log1.txt"); },
         [&] { return tooltest::rewriteInPlace(logs + "log1.txt"); }, false},
        {"a file dated ahead shrunk", [&] { return dateAhead(logs + "log1.txt"); },
         [&] { return QFile::resize(logs + "log1.txt", 100); }, false},
        {"a file dated ahead gone and another rewritten at its size", [&] { return dateAhead(logs + "log1.txt"); },
         [&] { return QFile::remove(logs + "log1.txt") && tooltest::rewriteInPlace(logs + "log2.txt"); }, false},
        {"a file rewritten at its size, its times put back", [] { return true; },
         [&] { return rewriteWithTimesPutBack(logs + "log1.txt"); }, false},
        {"a file dated ahead rewritten at its size, its times put back", [&] { return dateAhead(logs + "log1.txt"); },
         [&] { return rewriteWithTimesPutBack(logs + "log1.txt"); }, false},
        {"the original set aside, then a file in it rewritten, its times put back", [] { return true; },
         [&] {
             return QDir().rename(oldRoot + "/Logs", oldRoot + "/.~#~_del_Logs") &&
                    rewriteWithTimesPutBack(oldRoot + "/.~#~_del_Logs/log1.txt");
         },
         false},
        // As a removal killed part-way leaves it.
        {"set aside, and one name of a file of two names gone",
         [&] { return ::link(QFile::encodeName(logs + "log1.txt"), QFile::encodeName(logs + "log1.second")) == 0; },
         [&] {
             return QDir().rename(oldRoot + "/Logs", oldRoot + "/.~#~_del_Logs") &&
                    QFile::remove(oldRoot + "/.~#~_del_Logs/log1.second") &&
                    QFile::remove(oldRoot + "/.~#~_del_Logs/log2.txt");
         },
         true},
    };
    ASSERT_EQ(std::size(cases), std::size(kFinishRows));
    const Case& c = cases[GetParam()];
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.before());
    giveToTheTool(oldRoot);
    ASSERT_EQ(runTool(actingAt("Step 4 of 4", "kill")).exitCode, -1);
    ASSERT_EQ(settingsFolder().toStdString(), (newRoot + "/settings").toStdString());
    ASSERT_TRUE(c.change());
    const QMap<QString, QByteArray> changed = tree(oldRoot);
    const ToolRun finish = runTool();
    if (c.finishes) {
        expectFinished(finish);
        return;
    }
    EXPECT_EQ(finish.exitCode, 255);
    EXPECT_EQ(finish.output,
              (finishQuestion(oldRoot, newRoot) +
               "warning: Application data root: The settings name the new application data root '" + newRoot +
               "', but BrivelDataRootMove removed nothing from the old application data root '" + oldRoot +
               "': 'Logs' in '" + oldRoot +
               "' are not as the move left them. Check them before Brivel starts; the next start of "
               "BrivelDataRootMove offers to finish the move again")
                  .toStdString());
    EXPECT_TRUE(tree(oldRoot) == changed);
    EXPECT_TRUE(QFileInfo::exists(recordFile()));
    EXPECT_TRUE(tree(newRoot).contains("Logs/log1.txt"));
}

INSTANTIATE_TEST_SUITE_P(DataRootMoveTool, FinishAfterAChange, ::testing::Range(0, int(std::size(kFinishRows))),
                         [](const ::testing::TestParamInfo<int>& info) { return kFinishRows[info.param]; });

// A path for the shell, whatever it holds.
QString quoted(const QString& path)
{
    return "'" + QString(path).replace("'", R"('\'')") + "'";
}

// The old root's file `file` of the moved item `item`, under its name or set aside; empty when none.
QByteArray movedFileIn(const QMap<QString, QByteArray>& tree, const QString& item, const QString& file)
{
    for (auto entry = tree.begin(); entry != tree.end(); ++entry) {
        const QString top = entry.key().section('/', 0, 0);
        if ((top == item || top.startsWith(".~#~_del_")) && entry.key().section('/', 1) == file)
            return entry.value();
    }
    return QByteArray();
}

// A shell command that gives the file the user attribute "user.note", as its owner may.
QString attributeCommand(const QString& path)
{
    return "/usr/bin/python3 -c \"import os, sys; os.setxattr(sys.argv[1], 'user.note', b'given later')\" " +
           quoted(path);
}

// The access ACL of the file's mode with read access for the user nobody besides (its mask the
// mode's group bits, so that the mode stays as it is), as the attribute's bytes.
QByteArray namedUserAcl(const QString& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    const auto entry = [](uint16_t tag, uint16_t permissions, uint32_t id) {
        const char bytes[8] = {char(tag), char(tag >> 8), char(permissions), 0,
                               char(id),  char(id >> 8),  char(id >> 16),    char(id >> 24)};
        return QByteArray(bytes, 8);
    };
    const uint16_t owner = (status.st_mode >> 6) & 7, group = (status.st_mode >> 3) & 7, other = status.st_mode & 7;
    return QByteArray("\x02\0\0\0", 4) + entry(0x01, owner, ~0u) + entry(0x02, 4, test_support::kNobody) +
           entry(0x04, group, ~0u) + entry(0x10, group, ~0u) + entry(0x20, other, ~0u);
}

// A shell command that gives the file that ACL, as its owner may.
QString aclEntryCommand(const QString& path)
{
    return "/usr/bin/python3 -c \"import os, sys; os.setxattr(sys.argv[1], 'system.posix_acl_access', "
           "bytes.fromhex(sys.argv[2]))\" " +
           quoted(path) + " " + QString::fromLatin1(namedUserAcl(path).toHex());
}

// Whether the folder's file system keeps user attributes and ACLs.
bool keepsAttributes(const QString& folder)
{
    const QString probe = folder + "/attribute.probe";
    writeText(probe, "probe");
    const QByteArray acl = namedUserAcl(probe);
    const bool kept = ::setxattr(QFile::encodeName(probe).constData(), "user.probe", "1", 1, 0) == 0 &&
                      ::setxattr(QFile::encodeName(probe).constData(), "system.posix_acl_access", acl.constData(),
                                 size_t(acl.size()), 0) == 0;
    QFile::remove(probe);
    return kept;
}

// The moments someone changes an original: after the copy began (while the tickets or the flows
// are rewritten, before the move checks the originals), at the settings switch, while the old root
// is removed, or between a kill and Finish.
enum class Moment { TicketsRewritten, FlowsRewritten, AtTheSwitch, DuringTheRemoval, BeforeFinish };

// A change of an original: made by a shell command at a moment of the move.
struct OriginalChange {
    QString item;                                       // the moved item that holds the change
    QString file;                                       // the changed file, below it
    QString changed;                                    // the deepest entries the kernel dates, as the check names them
    std::function<void()> before;                       // before the move
    QString change;                                     // a shell command
    std::function<QByteArray(const QByteArray&)> kept;  // the file as it stays, from the original; empty: none changed
    bool attributes = false;                            // the change gives or takes attributes
};

class AChangeToAnOriginal : public DataRootMoveTool, public ::testing::WithParamInterface<std::tuple<int, Moment>> {
protected:
    static std::vector<OriginalChange> changes();
};

std::vector<OriginalChange> AChangeToAnOriginal::changes()
{
    const QString logs = oldRoot + "/Logs/";
    const QString job = oldRoot + "/tickets/job00001";
    const QString older = base + "/older";
    const QString rewrite = [&](const QString& file) {
        return "touch -r " + quoted(file) + " " + quoted(base + "/times") + " && printf X | dd of=" + quoted(file) +
               " conv=notrunc status=none && touch -r " + quoted(base + "/times") + " " + quoted(file);
    }(logs + "log1.txt");
    const auto rewritten = [](const QByteArray& bytes) { return "X" + bytes.mid(1); };
    const auto more = [](const QByteArray& bytes) { return bytes + "more"; };
    const auto same = [](const QByteArray& bytes) { return bytes; };
    const QString flow = QDir(oldRoot + "/flows").entryList(QDir::Files, QDir::Name).value(0);
    const QString ticket = job + "/t0.xml";
    const QString settings = oldRoot + "/settings/settingsNew.xml";
    const QString closed = logs + "closed";
    return {
        {"Logs", "log1.txt", "Logs/log1.txt", [] {}, "printf 'a line\\n' >> " + quoted(logs + "log1.txt"),
         [](const QByteArray& bytes) { return bytes + "a line\n"; }},
        {"Logs", "log1.txt", "Logs/log1.txt", [] {}, rewrite, rewritten},
        // A rename dates the folder alone, not the files in it, which are older than the copy.
        {"tickets", "job00001/t0.xml", "tickets/job00001",
         [=] {
             ASSERT_TRUE(QDir().mkpath(older));
             for (const QString& name : QDir(job).entryList(QDir::Files)) {
                 writeText(older + "/" + name, tooltest::inverted(readAll(job + "/" + name)));
                 ASSERT_TRUE(setTimes(older + "/" + name, {1000000000, 0}, {1000000000, 0}));
             }
             giveToTheTool(older);
         },
         "mv " + quoted(job) + " " + quoted(base + "/job.moved") + " && mv " + quoted(older) + " " + quoted(job),
         [](const QByteArray& bytes) { return tooltest::inverted(bytes); }},
        {"Logs", "log1.txt", "Logs/log1.txt",
         [=] { ASSERT_EQ(::link(QFile::encodeName(logs + "log1.txt"), QFile::encodeName(logs + "log1.second")), 0); },
         rewrite + " && rm " + quoted(logs + "log1.second"), rewritten},
        // The check lends itself the access to look inside, and names the file changed in there.
        {"tickets", "job00001/t0.xml", "tickets/job00001/t0.xml", [] {},
         "printf more >> " + quoted(job + "/t0.xml") + " && chmod 0000 " + quoted(job), more},
        {"tickets", "job00001/t0.xml", "tickets/job00001/t0.xml", [] {},
         "printf more >> " + quoted(job + "/t0.xml") + " && chmod 0600 " + quoted(job), more},
        {"Logs", "log1.txt", "", [] {}, "cat " + quoted(logs + "log1.txt") + " >/dev/null", {}},
        // A folder of older files renamed in: the original holds more than its copy, and is named.
        {"Logs", "log1.txt", "Logs/older",
         [=] {
             for (const char* name : {"old0.log", "old1.log"}) {
                 writeText(older + "/" + name, "an older log");
                 ASSERT_TRUE(setTimes(older + "/" + name, {1000000000, 0}, {1000000000, 0}));
             }
         },
         "mv " + quoted(older) + " " + quoted(logs + "older"), same},
        // Inside a folder its owner may not read, written through the search access it has.
        {"Logs", "closed/inner.log", "Logs/closed/inner.log",
         [=] {
             writeText(closed + "/inner.log", "inner");
             ASSERT_TRUE(QFile::setPermissions(closed, QFile::WriteOwner | QFile::ExeOwner));
         },
         "printf more >> " + quoted(closed + "/inner.log"), more},
        // An attribute or a named user's ACL entry given, or such an entry taken, leave bytes, times,
        // mode, owner and group of a document as they were.
        {"tickets", "job00001/t0.xml", "tickets/job00001/t0.xml", [] {}, attributeCommand(ticket), same, true},
        {"flows", flow, "flows/" + flow, [] {}, attributeCommand(oldRoot + "/flows/" + flow), same, true},
        {"settings", "settingsNew.xml", "settings/settingsNew.xml", [] {}, attributeCommand(settings), same, true},
        {"tickets", "job00001/t0.xml", "tickets/job00001/t0.xml", [] {}, aclEntryCommand(ticket), same, true},
        {"flows", flow, "flows/" + flow, [] {}, aclEntryCommand(oldRoot + "/flows/" + flow), same, true},
        {"settings", "settingsNew.xml", "settings/settingsNew.xml", [] {}, aclEntryCommand(settings), same, true},
        {"tickets", "job00001/t0.xml", "tickets/job00001/t0.xml",
         [=] {
             const QByteArray acl = namedUserAcl(ticket);
             ASSERT_EQ(::setxattr(QFile::encodeName(ticket).constData(), "system.posix_acl_access", acl.constData(),
                                  size_t(acl.size()), 0),
                       0);
         },
         "/usr/bin/python3 -c \"import os, sys; os.removexattr(sys.argv[1], 'system.posix_acl_access')\" " +
             quoted(ticket),
         same, true},
        // A file that is no document, compared with its copy.
        {"Logs", "log1.txt", "Logs/log1.txt", [] {},
         attributeCommand(logs + "log1.txt") + " && " + aclEntryCommand(logs + "log1.txt"), same, true},
    };
}

// Someone changes an original after the copy began. Before the move checks the originals, the check
// sees it (a folder as a file): the move stops, is undone and names it. After that (at the settings
// switch, while the old root is removed, or between a kill and Finish) the change stays in the old
// root, is named as the user knows it, and is never called deletable. A control with no change
// finishes. The removal judges each original just before it goes, against the copy's beginning.
TEST_P(AChangeToAnOriginal, StopsTheMoveOrStaysAndIsNamed)
{
    const OriginalChange c = changes().at(size_t(std::get<0>(GetParam())));
    const Moment when = std::get<1>(GetParam());
    if (c.attributes && !keepsAttributes(base))
        GTEST_SKIP() << "the file system keeps no user attributes or ACLs here";
    c.before();
    giveToTheTool(base);
    const QMap<QString, QByteArray> before = tree(oldRoot);
    const QByteArray original = before.value(c.item + "/" + c.file);
    ASSERT_FALSE(original.isEmpty());
    ToolRun moved;
    if (when == Moment::BeforeFinish) {
        ASSERT_EQ(runTool(actingAt("Step 4 of 4", "kill")).exitCode, -1);
        ASSERT_TRUE(tooltest::run("sh", {"-c", c.change}));
        moved = runTool();
    } else {
        // The first save of a rewritten ticket or flow, the store's replacement, the first set-aside.
        const QString renamedTo[] = {newRoot + "/tickets/job", newRoot + "/flows/", storeFile(),
                                     oldRoot + "/.~#~_del_"};
        Drive drive;
        drive.runAfterRename = renamedTo[int(when)];
        drive.run = c.change;
        moved = runTool(drive);
    }
    const QMap<QString, QByteArray> left = tree(oldRoot);
    if (!c.kept) {
        EXPECT_EQ(moved.exitCode, 0);
        EXPECT_NE(moved.output.find("information: Application data root: " + kMoved.toStdString()), std::string::npos)
            << moved.output;
        EXPECT_FALSE(QFileInfo::exists(oldRoot));
        EXPECT_FALSE(QFileInfo::exists(recordFile()));
        tooltest::expectCompleteNewRoot(before, tree(newRoot), oldRoot, newRoot);
        return;
    }
    // What was changed is where it was, as it was changed, and the move is not over.
    EXPECT_EQ(movedFileIn(left, c.item, c.file), c.kept(original));
    EXPECT_EQ(moved.output.find("may be deleted"), std::string::npos) << moved.output;
    if (when == Moment::TicketsRewritten || when == Moment::FlowsRewritten) {
        EXPECT_EQ(moved.exitCode, 255);
        EXPECT_EQ(moved.output, (kError + "The originals of '" + c.changed + "' in the old application data root '" +
                                 oldRoot + "' changed during the move\n\n" + cleanedUp())
                                    .toStdString());
        EXPECT_TRUE(left.contains(c.item + "/" + c.file.section('/', 0, 0)));
        EXPECT_TRUE(tree(newRoot).isEmpty());
        EXPECT_EQ(settingsFolder().toStdString(), (oldRoot + "/settings").toStdString());
        EXPECT_FALSE(QFileInfo::exists(recordFile()));
        return;
    }
    EXPECT_TRUE(QFileInfo::exists(recordFile()));
    if (when == Moment::BeforeFinish) {
        EXPECT_EQ(moved.exitCode, 255);
        EXPECT_NE(moved.output.find("removed nothing from the old application data root '" + oldRoot.toStdString() +
                                    "': '" + c.item.toStdString() + "' in '" + oldRoot.toStdString() +
                                    "' are not as the move left them"),
                  std::string::npos)
            << moved.output;
        return;
    }
    EXPECT_EQ(moved.exitCode, 0);
    // Named as the user knows it, and where it stands now: the folder its removal set it aside as.
    const QString holding = tooltest::setAsideIn(oldRoot);
    EXPECT_NE(moved.output.find((" " + c.item + "/" + c.file.section('/', 0, 0)).toStdString()), std::string::npos)
        << moved.output;
    EXPECT_NE(moved.output.find(("now lie in '" + oldRoot + "/" + holding + "'").toStdString()), std::string::npos)
        << moved.output;
    EXPECT_EQ(moved.output.find((holding + "/").toStdString()), std::string::npos) << moved.output;
    // Every later start says so again, and removes nothing of it.
    const ToolRun again = runTool();
    EXPECT_EQ(again.exitCode, 255);
    EXPECT_NE(again.output.find("'" + c.item.toStdString() + "' in '" + oldRoot.toStdString() +
                                "' are not as the move left them"),
              std::string::npos)
        << again.output << again.log.toStdString();
    EXPECT_EQ(tree(oldRoot), left);
}

const char* const kChangeIds[] = {"AppendedLine",
                                  "RewrittenTimesPutBack",
                                  "FolderSwappedForOlderFiles",
                                  "TwoNamesOneRemoved",
                                  "FolderMade0000",
                                  "FolderMade0600",
                                  "NothingChanged",
                                  "FolderOfOlderFilesRenamedIn",
                                  "ChangeInsideA0300Folder",
                                  "AttributeGivenToATicket",
                                  "AttributeGivenToAFlow",
                                  "AttributeGivenToTheSettingsFile",
                                  "AclEntryGivenToATicket",
                                  "AclEntryGivenToAFlow",
                                  "AclEntryGivenToTheSettingsFile",
                                  "AclEntryTakenFromATicket",
                                  "AttributeAndAclEntryGivenToALog"};

std::string changeRowName(const ::testing::TestParamInfo<std::tuple<int, Moment>>& info)
{
    static const char* const kMoments[] = {"WhileTicketsAreRewritten", "WhileFlowsAreRewritten", "AtTheSwitch",
                                           "DuringTheRemoval", "BetweenAKillAndFinish"};
    return std::string(kChangeIds[std::get<0>(info.param)]) + "_" + kMoments[int(std::get<1>(info.param))];
}

// Every change at every moment; what the check alone must find, at the moments the checks look; the
// attributes at one moment before the check and at each one after it.
std::vector<std::tuple<int, Moment>> changeRows()
{
    const Moment all[] = {Moment::TicketsRewritten, Moment::FlowsRewritten, Moment::AtTheSwitch,
                          Moment::DuringTheRemoval, Moment::BeforeFinish};
    std::vector<std::tuple<int, Moment>> rows;
    for (int change = 0; change < 7; ++change) {
        for (const Moment when : all)
            rows.emplace_back(change, when);
    }
    rows.emplace_back(7, Moment::FlowsRewritten);
    rows.emplace_back(8, Moment::FlowsRewritten);
    rows.emplace_back(8, Moment::BeforeFinish);
    for (int change = 9; change < int(std::size(kChangeIds)); ++change) {
        for (const Moment when :
             {Moment::FlowsRewritten, Moment::AtTheSwitch, Moment::DuringTheRemoval, Moment::BeforeFinish})
            rows.emplace_back(change, when);
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(DataRootMoveTool, AChangeToAnOriginal, ::testing::ValuesIn(changeRows()), changeRowName);

// A document changed between a kill in the removal and Finish keeps Finish from removing anything;
// put back as it was (its bytes, times, mode and owner), the next Finish finishes, though its copy
// was rewritten and its status-change time moved: it is judged against what it was as copied, also
// where its owner may not read it (its print taken and matched through a lend of read access).
struct PutBackDocument {
    const char* name;
    const char* relative;  // "flows": the first flow
    bool unreadable;
};
const PutBackDocument kPutBackDocuments[] = {{"ATicket", "tickets/job00001/t0.xml", false},
                                             {"AFlow", "flows", false},
                                             {"TheSettingsFile", "settings/settingsNew.xml", false},
                                             {"ATicketItsOwnerMayNotRead", "tickets/job00001/t0.xml", true}};

class ADocumentPutBack : public DataRootMoveTool, public ::testing::WithParamInterface<int> {};

TEST_P(ADocumentPutBack, IsFinished)
{
    const PutBackDocument& c = kPutBackDocuments[GetParam()];
    QString relative = c.relative;
    if (relative == "flows")
        relative += "/" + QDir(oldRoot + "/flows").entryList(QDir::Files, QDir::Name).value(0);
    const QString document = oldRoot + "/" + relative;
    const QString saved = base + "/saved";
    if (c.unreadable) {
        ASSERT_EQ(::chmod(QFile::encodeName(document).constData(), 0000), 0);
    }
    const QMap<QString, QByteArray> before = tree(oldRoot);
    ASSERT_TRUE(tooltest::run("cp", {"-p", document, saved}));
    ASSERT_EQ(runTool(actingAt("Step 4 of 4", "kill")).exitCode, -1);
    ASSERT_EQ(settingsFolder().toStdString(), (newRoot + "/settings").toStdString());
    ASSERT_TRUE(tooltest::run("sh", {"-c", "printf more >> " + quoted(document)}));
    const ToolRun refused = runTool();
    EXPECT_EQ(refused.exitCode, 255);
    // Nothing lent to compare it is left behind, nor said to be.
    EXPECT_FALSE(refused.log.contains("not given back")) << refused.log.toStdString();
    EXPECT_NE(refused.output.find("'" + relative.section('/', 0, 0).toStdString() + "' in '" + oldRoot.toStdString() +
                                  "' are not as the move left them"),
              std::string::npos)
        << refused.output;
    EXPECT_EQ(readAll(document), readAll(saved) + "more");
    ASSERT_TRUE(tooltest::run("cp", {"-p", saved, document}));
    const ToolRun finished = runTool();
    expectFinished(finished);
    EXPECT_FALSE(finished.log.contains("not given back")) << finished.log.toStdString();
    tooltest::expectCompleteNewRoot(before, tree(newRoot), oldRoot, newRoot);
}

INSTANTIATE_TEST_SUITE_P(DataRootMoveTool, ADocumentPutBack, ::testing::Range(0, int(std::size(kPutBackDocuments))),
                         [](const ::testing::TestParamInfo<int>& info) { return kPutBackDocuments[info.param].name; });

// Undo removes a copy the move placed only by its whole identity. A record of this form that has
// none for it (a file system that keeps neither birth times nor handles) names no item: what stands
// there stays, named. A record of an earlier form had only device and inode, and goes by them.
class UndoOfAPlacedCopy : public DataRootMoveTool, public ::testing::WithParamInterface<bool> {};

TEST_P(UndoOfAPlacedCopy, GoesOnlyByWhatTheRecordCanTell)
{
    const bool earlierForm = GetParam();
    const QString copy = newRoot + "/tickets";
    writeText(copy + "/t0.xml", "the copy");
    giveToTheTool(newRoot);
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(copy).constData(), &status), 0);
    writeText(recordFile(), QByteArray(earlierForm ? "{" : R"({"version":2,)") + R"("oldRoot":")" + oldRoot.toUtf8() +
                                R"(","newRoot":")" + newRoot.toUtf8() +
                                R"(","stage":2,"copyBegan":"7","staging":".BrivelDataRootMove-x-","placed":[)"
                                R"({"name":"tickets","device":")" +
                                QByteArray::number(qulonglong(status.st_dev)) + R"(","inode":")" +
                                QByteArray::number(qulonglong(status.st_ino)) +
                                R"(","files":"1","bytes":"8","sourceDevice":"5","sourceInode":"6",)"
                                R"("sourceFiles":"1","sourceBytes":"8","sourceLate":"0"}]})");
    giveToTheTool(base);
    const QMap<QString, QByteArray> oldBefore = tree(oldRoot);
    const ToolRun undone = runTool();
    EXPECT_EQ(tree(oldRoot), oldBefore);
    EXPECT_EQ(settingsFolder().toStdString(), (oldRoot + "/settings").toStdString());
    EXPECT_EQ(undone.exitCode, 255);
    if (earlierForm) {
        EXPECT_NE(undone.output.find("The last move was undone. " + cleanedUp().toStdString()), std::string::npos)
            << undone.output;
        EXPECT_FALSE(QFileInfo::exists(copy));
        EXPECT_FALSE(QFileInfo::exists(recordFile()));
        return;
    }
    EXPECT_EQ(readAll(copy + "/t0.xml"), "the copy");
    EXPECT_NE(undone.output.find("could not all be removed: '" + copy.toStdString() + "'"), std::string::npos)
        << undone.output;
    EXPECT_TRUE(QFileInfo::exists(recordFile()));
}

INSTANTIATE_TEST_SUITE_P(DataRootMoveTool, UndoOfAPlacedCopy, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ARecordOfAnEarlierForm" : "ARecordOfThisForm");
                         });

TEST_F(DataRootMoveTool, AMoveKilledInItsRemovalIsFinishedDownToWhatWasNeverMoved)
{
    writeText(oldRoot + "/loose.txt", "never moved");
    writeText(oldRoot + "/.cache/kept", "never moved");
    const QMap<QString, QByteArray> before = tree(oldRoot);
    // Killed once the removal set the first moved folder aside under its hidden name.
    Drive killed;
    killed.killAfterRename = oldRoot + "/.~#~_del_";
    ASSERT_EQ(runTool(killed).exitCode, -1);
    ASSERT_TRUE(QFileInfo::exists(recordFile()));
    ASSERT_EQ(QDir(oldRoot).entryList({".~#~_del_*"}, QDir::AllEntries | QDir::Hidden).size(), 1);

    const ToolRun finished = runTool();
    EXPECT_EQ(finished.exitCode, 0);
    EXPECT_EQ(finished.output,
              (finishQuestion(oldRoot, newRoot) + "warning: Application data root: " + kMoved +
               ". The old application data root '" + oldRoot +
               "' still holds 2 items that were not moved: '.cache', 'loose.txt'. Move them to the new application "
               "data root or keep them before you delete the old one")
                  .toStdString());
    EXPECT_EQ(tree(oldRoot).keys(), (QStringList{".cache", ".cache/kept", "loose.txt"}));
    EXPECT_FALSE(QFileInfo::exists(recordFile()));
    EXPECT_EQ(settingsFolder(), newRoot + "/settings");
    tooltest::expectCompleteNewRoot(before, tree(newRoot), oldRoot, newRoot);
}

// A kill while the removal empties a folder dates that folder; Finish still knows it as one the
// removal judged unchanged, and finishes, though the copies of its tickets were rewritten.
TEST_F(DataRootMoveTool, AMoveKilledWhileItEmptiesAFolderIsFinished)
{
    const QMap<QString, QByteArray> before = tree(oldRoot);
    Drive killed;
    killed.killAfterRemove = "/job00001/";
    ASSERT_EQ(runTool(killed).exitCode, -1);
    const QString setAside = tooltest::setAsideIn(oldRoot);
    ASSERT_TRUE(QFileInfo::exists(oldRoot + "/" + setAside + "/job00001"));
    ASSERT_LT(QDir(oldRoot + "/" + setAside + "/job00001").entryList(QDir::Files).size(), 5);

    expectFinished(runTool());
    tooltest::expectCompleteNewRoot(before, tree(newRoot), oldRoot, newRoot);
}

// A file of two names, one in Logs and one in a job folder: once the removal took the first, the
// second is dated by that alone, and Finish after a kill knows it so, even where its copy changed
// since (the product writes to its log in the new root).
TEST_F(DataRootMoveTool, AFileOfSeveralNamesWhoseNameTheRemovalTookIsFinished)
{
    ASSERT_EQ(::link(QFile::encodeName(oldRoot + "/Logs/log1.txt"),
                     QFile::encodeName(oldRoot + "/tickets/job00001/log1.link")),
              0);
    Drive killed;
    killed.killAfterRemove = "_del_flows_";
    const ToolRun run = runTool(killed);
    ASSERT_EQ(run.exitCode, -1) << run.output << run.log.toStdString();
    ASSERT_TRUE(QFileInfo::exists(oldRoot + "/tickets/job00001/log1.link"));
    QFile log(newRoot + "/Logs/log1.txt");
    ASSERT_TRUE(log.open(QIODevice::Append));
    log.write("written by the product\n");
    log.close();

    const ToolRun finished = runTool();
    EXPECT_EQ(finished.exitCode, 0) << finished.output;
    EXPECT_FALSE(QFileInfo::exists(oldRoot));
    EXPECT_FALSE(QFileInfo::exists(recordFile()));
}

// What blocked the removal, freed as its message tells (chattr -i, a chown back), dates the files it
// held; they still equal their copies, so the next start finishes the move.
TEST_F(DataRootMoveTool, WhatAFreedBlockerHeldIsRemovedByALaterStart)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file immutable and to run the tool as a user of its own";
    const QString immutable = oldRoot + "/Logs/log1.txt";
    if (!tooltest::run("chattr", {"+i", immutable}))
        GTEST_SKIP() << "the file system keeps no immutable flag";
    // The tool's user may copy a folder of root's but not take it apart; each file is tried again
    // for ten seconds first.
    ASSERT_TRUE(QDir().mkpath(oldRoot + "/Logs/locked"));
    writeText(oldRoot + "/Logs/locked/held", "held");
    ASSERT_TRUE(tooltest::giveTo(oldRoot + "/Logs/locked", 0));
    const QMap<QString, QByteArray> before = tree(oldRoot);
    const ToolRun stopped = runTool();
    EXPECT_EQ(stopped.exitCode, 0);
    const QString setAside = tooltest::setAsideIn(oldRoot);
    EXPECT_EQ(stopped.output,
              ("warning: Application data root: " + tooltest::setAsideLeftText(oldRoot, setAside)).toStdString());
    const QMap<QString, QByteArray> held = tree(oldRoot);
    EXPECT_TRUE(held.contains(setAside + "/locked/held") && held.contains(setAside + "/log1.txt"));

    ASSERT_TRUE(tooltest::run("chattr", {"-i", oldRoot + "/" + setAside + "/log1.txt"}));
    ASSERT_TRUE(tooltest::giveTo(oldRoot, tooltest::toolUser()));
    expectFinished(runTool());
    tooltest::expectCompleteNewRoot(before, tree(newRoot), oldRoot, newRoot);
}

TEST_F(DataRootMoveTool, ARemovalThatFailedIsFinishedByALaterStart)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the tool as a user of its own";
    // The tool's user may copy a folder of root's but not take it apart. An empty folder in it is
    // refused at once: a file would be tried again for ten seconds first.
    ASSERT_TRUE(QDir().mkpath(oldRoot + "/Logs/locked/kept"));
    ASSERT_TRUE(tooltest::giveTo(oldRoot + "/Logs/locked", 0));
    writeText(oldRoot + "/loose.txt", "never moved");
    const QMap<QString, QByteArray> before = tree(oldRoot);
    const QString neverMoved = kMoved + ". The old application data root '" + oldRoot +
                               "' still holds 1 items that were not moved: 'loose.txt'. Move them to the new "
                               "application data root or keep them before you delete the old one";
    const ToolRun stopped = runTool();
    EXPECT_EQ(stopped.exitCode, 0);
    // What was moved and what never was, each named as such.
    const QString setAside = tooltest::setAsideIn(oldRoot);
    EXPECT_EQ(stopped.output, ("warning: Application data root: " + neverMoved +
                               ". These items of it were moved and may be deleted, their copies are in the new "
                               "application data root: '" +
                               setAside + "'. The next start of BrivelDataRootMove offers to remove them")
                                  .toStdString());
    ASSERT_TRUE(QFileInfo::exists(recordFile()));

    // Once the file is free, the next start finishes the removal.
    ASSERT_TRUE(tooltest::giveTo(oldRoot, tooltest::toolUser()));
    const ToolRun finished = runTool();
    EXPECT_EQ(finished.exitCode, 0);
    EXPECT_EQ(finished.output,
              (finishQuestion(oldRoot, newRoot) + "warning: Application data root: " + neverMoved).toStdString());
    EXPECT_EQ(tree(oldRoot).keys(), QStringList{"loose.txt"});
    EXPECT_FALSE(QFileInfo::exists(recordFile()));
    tooltest::expectCompleteNewRoot(before, tree(newRoot), oldRoot, newRoot);
}

// Tickets written byte by byte: what follows the old root in a value (a reference named only in an
// external document type, in element text or an attribute; an internal one; one in text that does
// not move) is kept byte for byte. A document that cannot be rewritten stops the move, which is
// undone, and the message names the first few with why, and how many.
TEST_F(DataRootMoveTool, DocumentsKeepWhatFollowsTheOldRootAndThoseThatCannotBeRewrittenAreNamed)
{
    const QByteArray external = "<!DOCTYPE JobTicket SYSTEM \"jobticket.dtd\">\n";
    const QMap<QString, QByteArray> kept = {
        {"text.xml", external + "<JobTicket><Path>{R}/Logs/&ext;</Path></JobTicket>\n"},
        {"attribute.xml", external + "<JobTicket path=\"{R}/Logs/&ext;\"/>\n"},
        {"internal.xml", "<!DOCTYPE JobTicket [<!ENTITY int \"log0.txt\">]>\n"
                         "<JobTicket><Path>{R}/Logs/&int;</Path></JobTicket>\n"},
        {"unrelated.xml", external + "<JobTicket><Other>see &ext; here</Other><Path>{R}/Logs</Path></JobTicket>\n"},
    };
    // The root followed by a reference: which of its characters belong to the root cannot be told.
    const QByteArray failing = external + "<JobTicket path=\"{R}&#47;&ext;\"/>\n";
    const QString why = "' (it can only be rewritten as a whole, which would lose its document type)";
    struct Case {
        const char* name;
        int failing;  // documents that cannot be rewritten
    };
    const Case cases[] = {{"every document takes the new root", 0}, {"seven documents cannot", 7}};
    for (const Case& c : cases) {
        fresh();
        const auto rooted = [](const QByteArray& text, const QString& root) {
            return QByteArray(text).replace("{R}", root.toUtf8());
        };
        for (auto it = kept.constBegin(); it != kept.constEnd(); ++it)
            writeText(oldRoot + "/tickets/job00001/" + it.key(), rooted(it.value(), oldRoot));
        for (int i = 0; i < c.failing; ++i)
            writeText(oldRoot + QString("/tickets/job00002/failing%1.xml").arg(i), rooted(failing, oldRoot));
        giveToTheTool(oldRoot);
        const QMap<QString, QByteArray> oldBefore = tree(oldRoot);
        const ToolRun result = runTool();
        const QString output = QString::fromStdString(result.output);
        if (c.failing == 0) {
            EXPECT_EQ(result.exitCode, 0) << c.name;
            EXPECT_EQ(output, "information: Application data root: " + kMoved) << c.name;
            for (auto it = kept.constBegin(); it != kept.constEnd(); ++it)
                EXPECT_EQ(readAll(newRoot + "/tickets/job00001/" + it.key()), rooted(it.value(), newRoot))
                    << c.name << ": " << it.key().toStdString();
            continue;
        }
        EXPECT_EQ(result.exitCode, 255) << c.name;
        EXPECT_TRUE(output.startsWith(kError + "Failed to update job tickets: 7 documents cannot be rewritten: '" +
                                      oldRoot + "/tickets/job00002/failing"))
            << output.toStdString();
        EXPECT_EQ(output.count(why), 5) << output.toStdString();
        EXPECT_TRUE(output.endsWith(why + " and 2 more\n\n" + cleanedUp())) << output.toStdString();
        EXPECT_EQ(tree(oldRoot), oldBefore) << c.name;
        EXPECT_TRUE(tree(newRoot).isEmpty()) << c.name;
        EXPECT_EQ(settingsFolder(), oldRoot + "/settings") << c.name;
        EXPECT_FALSE(QFileInfo::exists(recordFile())) << c.name;
    }
}

// A value that a reader may still read as the old root once the move rewrote the document (beside
// a reference nobody can resolve, or given by the document type as a default) stops the move: the
// document is named with why, and the old root stays. The settings file counts in its data-root
// preference, the rest of it being the server's own.
const char* const kUnsureForms[] = {"AReferenceRightAfterTheRoot",
                                    "AReferenceRightBeforeTheRoot",
                                    "AnAttributeBeginningWithAReference",
                                    "AnAttributeDefault",
                                    "ADocumentTypeAndAnEntityKeptThere",
                                    "AReferenceRightAfterFileSlashes",
                                    "AReferenceRightAfterFileSlashesInAnAttribute",
                                    "TheSameAfterAParameterEntity",
                                    "TheSameInXmlBase",
                                    "AnEncodedNulAfterTheRoot",
                                    "AnEncodedSlashAfterTheSchemeThenAReference"};
const char* const kDocumentKinds[] = {"ticket", "flow", "settings"};

class ADocumentThatCouldStillNameTheOldRoot : public DataRootMoveTool,
                                              public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(ADocumentThatCouldStillNameTheOldRoot, IsNamedAndTheOldRootKept)
{
    const QByteArray external = "<!DOCTYPE {E} SYSTEM \"absent.dtd\">\n";
    struct Form {
        const char* name;
        QByteArray doctype;  // "{E}" stands for the document element
        QByteArray inside;   // "{R}" for the old root
    };
    const Form forms[] = {
        {"a reference right after the root", external, "<p>{R}&ext;</p>"},
        {"a reference right before the root", external, "<p>&ext;{R}/x</p>"},
        {"an attribute beginning with a reference", external, "<p a=\"&ext;{R}/y\"/>"},
        {"an attribute default", "<!DOCTYPE {E} [<!ATTLIST p a CDATA \"{R}/d\">]>\n", "<p/>"},
        {"a document type and an entity kept there",
         "<!DOCTYPE {E} SYSTEM \"{R}/settings/jt.dtd\" [<!ENTITY e SYSTEM \"{R}/settings/ent.xml\">]>\n", "<p>&e;</p>"},
        // A reference may stand for nothing wherever it stands in a file URL.
        {"a reference right after file://", external, "<p>file://&ext;{R}/x</p>"},
        {"the same in an attribute", external, "<p a=\"file://&ext;{R}/y\"/>"},
        {"the same after a parameter entity", "<!DOCTYPE {E} [<!ENTITY % p \"\"> %p;]>\n",
         "<p a=\"file://&ext;{R}/y\"/>"},
        {"the same in xml:base", external, "<p xml:base=\"file://&ext;{R}/\"/>"},
        // Cut at the NUL, the path lies in the old root.
        {"an encoded NUL after the root", "", "<p>file://{R}/x%00/../../y</p>"},
        {"an encoded slash after the scheme, then a reference", external, "<p>file:%2F{r}&ext;/x</p>"},
    };
    const QString why = "once rewritten, a value in it could still be read as a path in the old application data root";
    const QString settingsFile = oldRoot + "/settings/settingsNew.xml";
    const auto rooted = [](QByteArray text, const QByteArray& element) {
        return text.replace("{E}", element).replace("{R}", oldRoot.toUtf8()).replace("{r}", oldRoot.toUtf8().mid(1));
    };
    ASSERT_EQ(std::size(forms), std::size(kUnsureForms));
    const Form& form = forms[std::get<0>(GetParam())];
    const char* kind = kDocumentKinds[std::get<1>(GetParam())];
    SCOPED_TRACE(std::string(kind) + ": " + form.name);
    QString path;
    QString refusal;
    if (QByteArray(kind) == "ticket") {
        path = oldRoot + "/tickets/job00001/held.xml";
        writeText(path, rooted(form.doctype + "<JobTicket>" + form.inside + "</JobTicket>\n", "JobTicket"));
        refusal = "Failed to update job tickets: 1 documents cannot be rewritten: '" + path + "' (" + why + ")\n\n" +
                  cleanedUp();
    } else if (QByteArray(kind) == "flow") {
        path = oldRoot + "/flows/held.sflow";
        writeText(path, rooted(form.doctype + "<Flow version=\"12\">" + form.inside + "</Flow>\n", "Flow"));
        refusal =
            "Failed to update flows: 1 documents cannot be rewritten: '" + path + "' (" + why + ")\n\n" + cleanedUp();
    } else {
        // In the data-root preference, beside its value, which is replaced as a whole.
        path = settingsFile;
        writeText(path, rooted(form.doctype +
                                   "<Settings><Group name=\"ApplicationData\"><UserPreference "
                                   "QSettingsKey=\"ApplicationData/ApplicationDataRoot\">{R}" +
                                   form.inside + "</UserPreference></Group></Settings>\n",
                               "Settings"));
        refusal = "Failed to save settings file '" + path + "': " + why;
    }
    giveToTheTool(oldRoot);
    const QMap<QString, QByteArray> oldBefore = tree(oldRoot);
    const ToolRun result = runTool();
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.output, (kError + refusal).toStdString());
    EXPECT_TRUE(tree(oldRoot) == oldBefore);
    EXPECT_TRUE(tree(newRoot).isEmpty());
    EXPECT_EQ(settingsFolder().toStdString(), (oldRoot + "/settings").toStdString());
    EXPECT_FALSE(QFileInfo::exists(recordFile()));
    // The settings file is tried before the data service is told anything.
    EXPECT_EQ(requests().isEmpty(), path == settingsFile);
}

INSTANTIATE_TEST_SUITE_P(DataRootMoveTool, ADocumentThatCouldStillNameTheOldRoot,
                         ::testing::Combine(::testing::Range(0, int(std::size(kUnsureForms))), ::testing::Range(0, 3)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                             return std::string(kUnsureForms[std::get<0>(info.param)]) + "_In" +
                                    (std::get<1>(info.param) == 0   ? "ATicket"
                                     : std::get<1>(info.param) == 1 ? "AFlow"
                                                                    : "TheSettingsFile");
                         });

// A ticket that a strict reader would still read as the old root once rewritten stops the move, named
// with where the move cannot rewrite or judge it, and the old root stays.
struct UnmovableForm {
    const char* name;
    const char* ticket;  // "{R}" stands for the old root
    const char* why;
};
const UnmovableForm kUnmovableForms[] = {
    {"SplitAcrossElements", "<JobTicket><P>{R<b/>}/x</P></JobTicket>",
     "a path in the old application data root is split across elements in it, which the move cannot rewrite"},
    {"AParentsDoubleSlashAndADotComponent", "<JobTicket><P>{R//}/x</P><Q>{R/./}</Q></JobTicket>", nullptr},
    {"AStylesheetInstruction", "<?xml-stylesheet href=\"file://{R}/s.xsl\"?><JobTicket/>",
     "a stylesheet instruction in it names the old application data root, which the move does not rewrite"},
    {"AnEscapedReferenceInAnEntitysText",
     "<!DOCTYPE JobTicket SYSTEM \"absent.dtd\" [<!ENTITY e \"&#38;#47;\">]><JobTicket a=\"&e;{r}\"/>",
     "the text of an entity declared in it can be read as a path in the old application data root, which the "
     "move cannot rewrite"},
    {"DeclarationsAfterAnExternalParameterEntity",
     "<!DOCTYPE JobTicket [<!ENTITY % x SYSTEM \"x.dtd\"> %x; <!ENTITY f SYSTEM \"{R}/f.xml\">]><JobTicket/>",
     "its document type declares entities or attribute defaults after a reference to a part kept elsewhere, so "
     "whether a value in it still names the old application data root cannot be told"},
};

// "{R//}" and "{R/./}" stand for the old root spelled with "//" or "/./" before its last
// component, "{R<b/>}" for it split by an element there, "{r}" for it without its first "/".
QByteArray withOldRoot(QByteArray text, const QByteArray& root)
{
    const int last = root.lastIndexOf('/');
    return text.replace("{R//}", root.left(last) + "/" + root.mid(last))
        .replace("{R/./}", root.left(last) + "/." + root.mid(last))
        .replace("{R<b/>}", root.left(last + 1) + "<b/>" + root.mid(last + 1))
        .replace("{r}", root.mid(1))
        .replace("{R}", root);
}

class AFormOfTheOldRootThatCannotMove : public DataRootMoveTool, public ::testing::WithParamInterface<int> {};

TEST_P(AFormOfTheOldRootThatCannotMove, IsNamedWithWhere)
{
    const UnmovableForm& form = kUnmovableForms[GetParam()];
    const QString path = oldRoot + "/tickets/job00001/held.xml";
    writeText(path, withOldRoot(form.ticket, oldRoot.toUtf8()));
    giveToTheTool(oldRoot);
    const QMap<QString, QByteArray> oldBefore = tree(oldRoot);
    const ToolRun result = runTool();
    EXPECT_EQ(result.exitCode, 255);
    const QString why = form.why != nullptr
                            ? QString::fromUtf8(form.why)
                            : "once rewritten, a path in it spelled with '//', '/./' or '/../' could still be read "
                              "as a path in the old application data root, and the move does not rewrite such a "
                              "path";
    EXPECT_EQ(result.output, (kError + "Failed to update job tickets: 1 documents cannot be rewritten: '" + path +
                              "' (" + why + ")\n\n" + cleanedUp())
                                 .toStdString());
    EXPECT_TRUE(tree(oldRoot) == oldBefore);
    EXPECT_TRUE(tree(newRoot).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(DataRootMoveTool, AFormOfTheOldRootThatCannotMove,
                         ::testing::Range(0, int(std::size(kUnmovableForms))),
                         [](const ::testing::TestParamInfo<int>& info) { return kUnmovableForms[info.param].name; });

// File URLs and padded paths move, and strict readers (expat, libxml2) read no value of the moved
// root as the old root.
TEST_F(DataRootMoveTool, EachFormOfTheOldRootThatCanMoveIsMovedAndReadsAsTheNewRoot)
{
    const auto rooted = [](const QByteArray& text) { return withOldRoot(text, oldRoot.toUtf8()); };
    writeText(oldRoot + "/tickets/job00001/urls.xml",
              rooted("<JobTicket xml:base=\"file://{R}/\"><P>FILE://localhost{R}/a%20b</P><Q a=\"file:{R}\"/>"
                     "</JobTicket>"));
    writeText(oldRoot + "/tickets/job00001/padded.xml",
              rooted("<JobTicket>\n  <P>\n    {R}/Logs/x.txt\n  </P>\n  <Q a=\" {R} \"/>\n</JobTicket>"));
    // An encoded "/" right after the scheme moves; a "%" that encodes nothing stays, and with it a
    // path that leads out of the old root.
    const QByteArray encoded = "<P a=\"file:%2F{r}/z\">file://{R}/%x/../../y</P>";
    writeText(oldRoot + "/tickets/job00001/encoded.xml", rooted("<JobTicket>" + encoded + "</JobTicket>"));
    writeText(oldRoot + "/flows/encoded.sflow", rooted("<Flow version=\"12\">" + encoded + "</Flow>"));
    giveToTheTool(oldRoot);
    const ToolRun result = runTool();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, ("information: Application data root: " + kMoved).toStdString());
    const QByteArray root = newRoot.toUtf8();
    EXPECT_EQ(readAll(newRoot + "/tickets/job00001/urls.xml"),
              "<JobTicket xml:base=\"file://" + root + "/\"><P>FILE://localhost" + root +
                  "/a%20b</P><Q a=\"file:" + root + "\"/></JobTicket>");
    EXPECT_EQ(readAll(newRoot + "/tickets/job00001/padded.xml"),
              "<JobTicket>\n  <P>\n    " + root + "/Logs/x.txt\n  </P>\n  <Q a=\" " + root + " \"/>\n</JobTicket>");
    const QByteArray encodedMoved = "<P a=\"file:" + root + "/z\">file://" + oldRoot.toUtf8() + "/%x/../../y</P>";
    EXPECT_EQ(readAll(newRoot + "/tickets/job00001/encoded.xml"), "<JobTicket>" + encodedMoved + "</JobTicket>");
    EXPECT_EQ(readAll(newRoot + "/flows/encoded.sflow"), "<Flow version=\"12\">" + encodedMoved + "</Flow>");
    QStringList documents;
    for (QDirIterator it(newRoot, {"*.xml", "*.sflow"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        documents << it.next();
    documents.removeAll(newRoot + "/settings/settingsNew.xml");
    ASSERT_GE(documents.size(), tooltest::kTestRootDocuments + 4);
    const QString script = oldRootReadersScript(BRIVEL_SOURCE_PATH);
    EXPECT_EQ(oldRootReadings(script, oldRoot, documents), QStringList());
    // The readers do see the old root where it was.
    EXPECT_FALSE(oldRootReadings(script, oldRoot,
                                 {base + "/pristine/tickets/job00001/" +
                                  QDir(base + "/pristine/tickets/job00001").entryList(QDir::Files).first()})
                     .isEmpty());
}

// Beside the data-root preference's value, a child is judged as strict readers read it: a "%" that
// encodes nothing leaves a path out of the old root, and the file moves with the child as it was; an
// encoded "/" right after the scheme reads as the old root, and the move stops before it starts.
TEST_F(DataRootMoveTool, TheDataRootPreferencesChildrenAreReadAsStrictReadersReadThem)
{
    struct Case {
        const char* child;  // "{R}" stands for the old root, "{r}" for it without its first "/"
        bool moves;
    };
    const Case cases[] = {
        {"<Alt>file://{R}/%x/../../y</Alt>", true},
        {"<Alt>file:%2F{r}/x</Alt>", false},
    };
    const QString settingsFile = oldRoot + "/settings/settingsNew.xml";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.child);
        fresh();
        const auto file = [&c](const QString& root) {
            return "<Settings><Group name=\"ApplicationData\"><UserPreference "
                   "QSettingsKey=\"ApplicationData/ApplicationDataRoot\">" +
                   root.toUtf8() + withOldRoot(c.child, oldRoot.toUtf8()) + "</UserPreference></Group></Settings>\n";
        };
        writeText(settingsFile, file(oldRoot));
        giveToTheTool(oldRoot);
        const QMap<QString, QByteArray> oldBefore = tree(oldRoot);
        const ToolRun result = runTool();
        if (c.moves) {
            EXPECT_EQ(result.exitCode, 0) << result.output;
            EXPECT_EQ(readAll(newRoot + "/settings/settingsNew.xml"), file(newRoot));
            EXPECT_EQ(settingsFolder(), newRoot + "/settings");
            continue;
        }
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.output, (kError + "Failed to save settings file '" + settingsFile +
                                  "': once rewritten, a value in it could still be read as a path in the old "
                                  "application data root")
                                     .toStdString());
        EXPECT_TRUE(tree(oldRoot) == oldBefore);
        EXPECT_TRUE(tree(newRoot).isEmpty());
        EXPECT_EQ(settingsFolder(), oldRoot + "/settings");
    }
}

// A new root whose name reads like a reference once written in a value is taken by every document
// that cannot hold a reference nobody resolves.
TEST_F(DataRootMoveTool, ANewRootNamedLikeAReferenceIsTakenByTheDocuments)
{
    const QString chosen = oldRoot + "&x;";
    ASSERT_TRUE(QDir().mkpath(chosen));
    giveToTheTool(base + "/roots");
    const QMap<QString, QByteArray> before = tree(oldRoot);
    const ToolRun result = runTool(typed(chosen));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, ("information: Application data root: " + kMoved).toStdString());
    EXPECT_EQ(settingsFolder(), chosen + "/settings");
    const QMap<QString, QByteArray> after = tree(chosen);
    EXPECT_EQ(after.keys(), before.keys());
    const QByteArray written = chosen.toUtf8().replace("&", "&amp;") + "/";
    EXPECT_EQ(std::count_if(after.begin(), after.end(),
                            [&written](const QByteArray& text) { return text.contains(written); }),
              tooltest::kTestRootDocuments);
    EXPECT_FALSE(QFileInfo::exists(oldRoot));
}

// A settings file with a prefix nobody declared is well-formed XML: it changes only in the value,
// in UTF-16 of either byte order with or without a declaration, and in UTF-8 with a byte-order mark
// and CR LF, where a value written as CDATA stays CDATA, and beside a child element.
TEST_F(DataRootMoveTool, SettingsFilesWithAPrefixNobodyDeclaredChangeOnlyInTheValue)
{
    struct Case {
        const char* codec;
        QByteArray mark;
        const char* declaration;
        const char* lineEnd;
        const char* value;  // "{R}" stands for the root
    };
    const Case cases[] = {
        {"UTF-16BE", "\xFE\xFF", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>", "\n", "{R}"},
        {"UTF-16LE", "\xFF\xFE", "", "\n", "{R}"},
        {"UTF-8", "\xEF\xBB\xBF", "<?xml version='1.0' encoding='UTF-8'?>", "\r\n", "<![CDATA[{R}]]>"},
        // The value is rewritten where it stands, before a child element.
        {"UTF-8", "", "", "\n", "{R}<Alt>a note</Alt>\n  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + ", " + c.value);
        fresh();
        const auto file = [&c](const QString& root) {
            QString text = QString::fromLatin1(c.declaration) +
                           "\n<Settings x:note=\"kept\">\n"
                           " <Group name=\"ApplicationData\" x:order='2'>\n"
                           "  <UserPreference x:kind='path' QSettingsKey=\"ApplicationData/ApplicationDataRoot\">" +
                           QString::fromLatin1(c.value).replace("{R}", root) +
                           "</UserPreference>\n"
                           "  <UserPreference QSettingsKey=\"Logging/TextLogsFolder\">" +
                           oldRoot + "/Logs</UserPreference>\n </Group>\n</Settings>\n";
            text.replace("\n", c.lineEnd);
            QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
            return c.mark + QTextCodec::codecForName(c.codec)->fromUnicode(text.constData(), text.size(), &state);
        };
        const QString settingsFile = oldRoot + "/settings/settingsNew.xml";
        writeText(settingsFile, file(oldRoot));
        giveToTheTool(settingsFile);
        const ToolRun result = runTool();
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(readAll(newRoot + "/settings/settingsNew.xml"), file(newRoot));
        EXPECT_EQ(settingsFolder(), newRoot + "/settings");
    }
}

// A new root that the settings file or a ticket cannot hold is refused once the user chose it,
// before the data service is told anything and before anything is copied, with the document, the
// character and the encoding at fault.
TEST_F(DataRootMoveTool, ANewRootADocumentCannotHoldIsRefusedBeforeAnythingIsCopied)
{
    const QString astral = base + QString::fromUtf8("/roots/new\xf0\x9f\x98\x80");
    const QString settingsFile = oldRoot + "/settings/settingsNew.xml";
    const QString encodingCannot = " cannot hold U+1F600 of the new application data root";
    struct Case {
        const char* name;
        QString chosen;
        const char* settingsEncoding;  // null: the test data root's own
        const char* ticketEncoding;    // null: none added
        QString output;
    };
    const Case cases[] = {
        {"Latin-1 settings", astral, "ISO-8859-1", nullptr,
         kError + "Failed to save settings file '" + settingsFile + "': its encoding ISO-8859-1" + encodingCannot +
             ". Nothing was copied"},
        {"Shift_JIS settings", astral, "Shift_JIS", nullptr,
         kError + "Failed to save settings file '" + settingsFile + "': its encoding Shift_JIS" + encodingCannot +
             ". Nothing was copied"},
        {"Shift_JIS ticket", astral, nullptr, "Shift_JIS",
         kError + "The job tickets and flows of '" + oldRoot + "' cannot all take the new application data root '" +
             astral + "': 1 documents cannot be rewritten: '" + oldRoot +
             "/tickets/job00001/sjis.xml' (its encoding Shift_JIS" + encodingCannot + "). Nothing was copied"},
        // A folder name may hold what no XML document can.
        {"a control character", base + "/roots/new\x01", nullptr, nullptr,
         kError + "Failed to save settings file '" + settingsFile +
             "': the new application data root holds U+0001, which no XML document can hold. Nothing was copied"},
    };
    for (const Case& c : cases) {
        fresh();
        const QString& chosen = c.chosen;
        const auto declared = [](const char* encoding, const QByteArray& body) {
            return "<?xml version='1.0' encoding='" + QByteArray(encoding) + "'?>\n" + body;
        };
        if (c.settingsEncoding != nullptr)
            writeText(settingsFile,
                      declared(c.settingsEncoding, "<Settings><Group><UserPreference QSettingsKey="
                                                   "'ApplicationData/ApplicationDataRoot'>" +
                                                       oldRoot.toUtf8() + "</UserPreference></Group></Settings>\n"));
        if (c.ticketEncoding != nullptr)
            writeText(
                oldRoot + "/tickets/job00001/sjis.xml",
                declared(c.ticketEncoding, "<JobTicket><Path>" + oldRoot.toUtf8() + "/Logs</Path></JobTicket>\n"));
        ASSERT_TRUE(QDir().mkpath(chosen));
        giveToTheTool(base + "/roots");
        const QMap<QString, QByteArray> oldBefore = tree(oldRoot);
        const ToolRun result = runTool(typed(chosen));
        EXPECT_EQ(result.exitCode, 255) << c.name;
        EXPECT_EQ(result.output, c.output.toStdString()) << c.name;
        EXPECT_TRUE(requests().isEmpty()) << c.name;
        EXPECT_EQ(tree(oldRoot), oldBefore) << c.name;
        EXPECT_TRUE(tree(chosen).isEmpty()) << c.name;
        EXPECT_EQ(settingsFolder(), oldRoot + "/settings") << c.name;
        EXPECT_FALSE(QFileInfo::exists(recordFile())) << c.name;
    }
}

TEST_F(DataRootMoveTool, RefusesToRunTwice)
{
    // The first one answers its dialog and then waits for a service that never listens.
    ToolProcess first;
    start(first, withService("silent"));
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(waitFor([] { return !ourServices().isEmpty(); }));
    const ToolRun second = runTool(typed("cancel"));
    first.kill();
    first.waitForFinished();
    EXPECT_EQ(second.exitCode, 255);
    EXPECT_EQ(second.output,
              std::string("critical: Application data root error: Another instance of BrivelDataRootMove is running"));
    EXPECT_TRUE(requests().isEmpty());
}

}  // namespace
