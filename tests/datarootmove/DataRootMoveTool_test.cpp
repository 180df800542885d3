// Tests the tool as a whole: the real program on the offscreen platform, its windows answered by
// the scripted driver, the data service's stand-in started by the tool, a private settings store.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

#include "DataServiceTestSupport.h"

namespace {

const QString kTool = QStringLiteral(BRIVEL_TOOL_PATH);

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

struct ToolRun {
    int exitCode = -1;
    std::string output;  // the windows the driver answered, one line each
};

class DataRootMoveTool : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }

    // The private home emptied, with a new data root, settings store and port file.
    void fresh()
    {
        if (!home) {
            home = std::make_unique<QTemporaryDir>();
            ASSERT_TRUE(home->isValid());
            base = QDir(home->path()).canonicalPath();
        }
        ASSERT_TRUE(QDir(base).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(base));
        oldRoot = base + "/roots/old";
        newRoot = base + "/roots/new";
        ASSERT_TRUE(writePortsFile(base + "/data", QByteArray::number(networktest::FreeLoopbackPort() - 1)));
        ASSERT_TRUE(QProcess::execute("python3", {QStringLiteral(BRIVEL_SOURCE_PATH "/tools/make-dataroot.py"),
                                                  "--documents", oldRoot, "3"}) == 0);
        ASSERT_TRUE(QDir().mkpath(newRoot));
        setSettingsFolder(oldRoot + "/settings");
        ASSERT_TRUE(writeText(base + "/lsan.supp", "leak:libqoffscreen.so\n"));
    }

    QString storeFile() const { return base + "/config/Talmero/Brivel Server.conf"; }
    void setSettingsFolder(const QString& folder)
    {
        QSettings store(storeFile(), QSettings::IniFormat);
        if (folder.isNull())
            store.remove("SettingsFolder");
        else
            store.setValue("SettingsFolder", folder);
    }
    QString settingsFolder() const
    {
        return QSettings(storeFile(), QSettings::IniFormat).value("SettingsFolder").toString();
    }

    QProcessEnvironment environment(const QString& drive, const QString& serviceMode) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", base);
        environment.insert("XDG_CONFIG_HOME", base + "/config");
        environment.insert("XDG_DATA_HOME", base + "/data");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        if (!drive.isEmpty())
            environment.insert("BRIVEL_DRM_DRIVE", drive);
        environment.insert("BRIVEL_DRM_DRIVE_SCREENSHOT", base + "/dialog.png");
        environment.insert("BRIVEL_DATA_SERVICE_MODE", serviceMode);
        environment.insert("BRIVEL_DATA_SERVICE_RECORD", base + "/requests");
        environment.insert("BRIVEL_DATA_SERVICE_EXIT_DELAY_MS", "500");
        // The sanitized build's program passes over the offscreen plugin's own leak.
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":fast_unwind_on_malloc=0");
        environment.insert("LSAN_OPTIONS", "suppressions=" + base + "/lsan.supp");
        return environment;
    }

    ToolRun run(const QString& drive, const QString& serviceMode = "ok")
    {
        QProcess tool;
        tool.setProcessEnvironment(environment(drive, serviceMode));
        tool.setProcessChannelMode(QProcess::SeparateChannels);
        tool.start(kTool, QStringList());
        ToolRun result;
        if (!tool.waitForFinished(120000)) {
            tool.kill();
            tool.waitForFinished();
            return result;
        }
        result.exitCode = tool.exitCode();
        result.output = tool.readAllStandardOutput().trimmed().toStdString();
        return result;
    }

    // The requests the data service received: "path contentType body" per request.
    QStringList requests() const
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

    // Every file below the folder with its bytes, by relative path.
    QMap<QString, QByteArray> tree(const QString& folder) const
    {
        QMap<QString, QByteArray> files;
        for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = it.next();
            files.insert(QDir(folder).relativeFilePath(path), readAll(path));
        }
        return files;
    }

    std::unique_ptr<QTemporaryDir> home;
    QString base;
    QString oldRoot;
    QString newRoot;
};

const QString kUpdate =
    R"(/transaction application/json [{"collection":"ServerSettings","flush":true,"operation":"update","query":{},"set":{"applicationData.applicationDataRoot":""}}])";
const QString kExit = "/exit - ";

TEST_F(DataRootMoveTool, RefusalsChangeNothing)
{
    const QString error = "critical: Application data root error: ";
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QString drive;  // empty: the new root
        QString serviceMode;
        QString output;
        QStringList requests;
    };
    const Case cases[] = {
        {"cancel", [] {}, "cancel", "ok", "", {}},
        {"no settings folder",
         [this] { setSettingsFolder(QString()); },
         "",
         "ok",
         error + "Settings folder '' does not exist",
         {}},
        {"missing settings folder",
         [this] { setSettingsFolder(base + "/nowhere/settings"); },
         "",
         "ok",
         error + "Settings folder '" + base + "/nowhere/settings' does not exist",
         {}},
        {"root folder",
         [this] { setSettingsFolder("/tmp"); },
         "",
         "ok",
         error + "The application data root '/' cannot be moved",
         {}},
        {"no settings file",
         [this] { QFile::remove(oldRoot + "/settings/settingsNew.xml"); },
         "",
         "ok",
         error + "The application data root '" + oldRoot + "' cannot be moved: '" + oldRoot +
             "/settings/settingsNew.xml' is missing",
         {}},
        {"new root inside",
         [] {},
         oldRoot + "/tickets",
         "ok",
         "critical: Move application data root: Folder '" + oldRoot +
             "/tickets' is the current application data root or lies inside it. Please, choose another folder",
         {}},
        {"service refuses",
         [] {},
         "",
         "error-message",
         error + "Failed to clear data root in BrivelDataService",
         {kUpdate}},
        {"no data-root preference",
         [this] { ASSERT_TRUE(writeText(oldRoot + "/settings/settingsNew.xml", "<Settings><Group/></Settings>")); },
         "",
         "ok",
         error + "Failed to update the application data root in settings file '" + newRoot +
             "/settings/settingsNew.xml'",
         {kUpdate, kExit}},
    };
    for (const Case& c : cases) {
        fresh();
        c.prepare();
        const QString storedBefore = settingsFolder();
        const QMap<QString, QByteArray> before = tree(oldRoot);
        const ToolRun result = run(c.drive.isEmpty() ? newRoot : c.drive, c.serviceMode);
        EXPECT_EQ(result.exitCode, 255) << c.name;
        EXPECT_EQ(result.output, c.output.toStdString()) << c.name;
        EXPECT_EQ(requests(), c.requests) << c.name;
        EXPECT_EQ(tree(oldRoot), before) << c.name;
        EXPECT_EQ(settingsFolder(), storedBefore) << c.name;
    }
}

TEST_F(DataRootMoveTool, MovesTheWholeRootAndTellsTheService)
{
    for (const bool leftover : {false, true}) {
        if (leftover) {
            fresh();
            ASSERT_TRUE(writeText(oldRoot + "/loose.txt", "not copied"));
        }
        const QMap<QString, QByteArray> before = tree(oldRoot);
        const ToolRun result = run(newRoot);
        EXPECT_EQ(result.exitCode, 0);
        const QString moved =
            "The application data root was moved successfully. Changes will take effect on the next startup of Brivel";
        if (leftover) {
            EXPECT_EQ(result.output,
                      ("warning: Application data root: " + moved +
                       ". Note that BrivelDataRootMove could not remove the old application data root '" + oldRoot +
                       "'. Probably some files are still in use. Please, remove the old data root manually when all "
                       "the files are released")
                          .toStdString());
        } else {
            EXPECT_EQ(result.output, ("information: Application data root: " + moved).toStdString());
        }
        EXPECT_EQ(requests(), (QStringList{kUpdate, kExit}));
        EXPECT_EQ(settingsFolder(), newRoot + "/settings");

        // Every file arrived; tickets, flows and the settings file now name the new root only.
        const QMap<QString, QByteArray> after = tree(newRoot);
        int documents = 0;
        for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
            if (it.key() == "loose.txt") {
                EXPECT_FALSE(after.contains(it.key()));
                continue;
            }
            ASSERT_TRUE(after.contains(it.key())) << it.key().toStdString();
            const bool document =
                it.key().startsWith("tickets/") || it.key().startsWith("flows/") || it.key().startsWith("settings/");
            if (!document) {
                EXPECT_EQ(after[it.key()], it.value()) << it.key().toStdString();
                continue;
            }
            if (it.key().startsWith("settings/"))
                continue;  // only its data-root preference changes, checked below
            ++documents;
            const QByteArray& text = after[it.key()];
            EXPECT_TRUE(text.contains(newRoot.toUtf8() + "/")) << it.key().toStdString();
            EXPECT_FALSE(text.contains(oldRoot.toUtf8())) << it.key().toStdString();
        }
        EXPECT_EQ(documents, 3 * 5 + 200);
        EXPECT_TRUE(after["settings/settingsNew.xml"].contains("QSettingsKey=\"ApplicationData/ApplicationDataRoot\">" +
                                                               newRoot.toUtf8() + "</UserPreference>"));
        EXPECT_TRUE(after["flows/flow0000.sflow"].contains("version=\"12\""));
        // The old root is gone, or holds only what was never copied.
        if (leftover) {
            EXPECT_EQ(tree(oldRoot).keys(), QStringList{"loose.txt"});
        } else {
            EXPECT_FALSE(QFileInfo::exists(oldRoot));
        }

        const QImage picture(base + "/dialog.png");
        EXPECT_FALSE(picture.isNull());
        EXPECT_GT(picture.width(), 100);
    }
}

TEST_F(DataRootMoveTool, RefusesToRunTwice)
{
    QProcess first;
    first.setProcessEnvironment(environment(QString(), "ok"));  // waits in its dialog
    first.start(kTool, QStringList());
    ASSERT_TRUE(first.waitForStarted(10000));
    QThread::msleep(1000);
    const ToolRun second = run("cancel");
    first.kill();
    first.waitForFinished();
    EXPECT_EQ(second.exitCode, 255);
    EXPECT_EQ(second.output,
              std::string("critical: Application data root error: Another instance of BrivelDataRootMove is running"));
    EXPECT_TRUE(requests().isEmpty());
}

}  // namespace
