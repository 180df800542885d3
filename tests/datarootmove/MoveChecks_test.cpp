// Tests the checks the tool makes before its dialog opens, without the program: the settings
// folder the store names and the data root it lies in. The dialog's own checks are tested through
// the dialog, and each check's refusal through the program once.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "ToolTestSupport.h"
#include "compat/kernlib/InstancesFactory.h"
#include "datarootmove/MoveChecks.h"
#include "datarootmove/StoreWrite.h"

namespace {

TEST(MoveChecks, TheSettingsFolderAndTheDataRootItLiesInMustBeMovable)
{
    // The settings file is read through the document library's shared file handler.
    ZvCore::SimpleInstancesFactory::initialize();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString base = QDir(home.path()).canonicalPath();
    const QString root = base + "/root";
    const QString settingsFile = root + "/settings/settingsNew.xml";
    const QByteArray settings =
        "<Settings><Group><UserPreference QSettingsKey=\"ApplicationData/ApplicationDataRoot\">" + root.toUtf8() +
        "</UserPreference></Group></Settings>";
    struct Case {
        const char* name;
        QString stored;           // the settings folder the store names
        QByteArray settingsText;  // null: no settings file
        QString refusal;          // empty: the move may go on
    };
    const Case cases[] = {
        {"movable", root + "/settings", settings, ""},
        {"no settings folder", "", settings, "Settings folder '' does not exist"},
        {"missing settings folder", base + "/nowhere/settings", settings,
         "Settings folder '" + base + "/nowhere/settings' does not exist"},
        {"root folder", "/tmp", settings, "The application data root '/' cannot be moved"},
        {"no settings file", root + "/settings", QByteArray(),
         "The application data root '" + root + "' cannot be moved: '" + settingsFile + "' is missing"},
        {"settings file not XML", root + "/settings", "<Settings><Group>",
         "Cannot parse settings file '" + settingsFile + "'"},
        {"no data-root preference", root + "/settings", "<Settings><Group/></Settings>",
         "Failed to update the application data root in settings file '" + settingsFile + "'"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(QDir(root).removeRecursively()) << c.name;
        ASSERT_TRUE(QDir().mkpath(root + "/settings")) << c.name;
        if (!c.settingsText.isNull())
            tooltest::writeText(settingsFile, c.settingsText);
        QString refusal = MoveChecks::settingsFolderRefusal(c.stored);
        if (refusal.isEmpty())
            refusal = MoveChecks::oldRootRefusal(MoveChecks::dataRootOf(c.stored));
        EXPECT_EQ(refusal.toStdString(), c.refusal.toStdString()) << c.name;
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(MoveChecks::dataRootOf(c.stored), root) << c.name;
        }
    }
}

// The store may be replaced where the replace can be made: a file not yet there counts as one that
// may be made; one the kernel keeps from being replaced (append-only, immutable, or in such a
// folder) does not, whatever its access bits say.
TEST(MoveChecks, TheStoreIsWritableOnlyWhereItsReplaceCanBeMade)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString folder = home.path() + "/config";
    const QString file = folder + "/store.conf";
    struct Case {
        const char* name;
        bool fileExists;
        QStringList flagged;  // chattr arguments
        bool mayWrite;
    };
    const Case cases[] = {
        {"a store", true, {}, true},
        {"a store without a file yet", false, {}, true},
        {"an append-only file", true, {"+a", file}, false},
        {"an immutable file", true, {"+i", file}, false},
        {"an append-only folder", true, {"+a", folder}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir().mkpath(folder));
        if (c.fileExists) {
            QFile store(file);
            ASSERT_TRUE(store.open(QIODevice::WriteOnly) && store.write("[General]\n") > 0);
        }
        if (!c.flagged.isEmpty() && !tooltest::run("chattr", c.flagged))
            GTEST_SKIP() << "the file system keeps no such flag here";
        const QSettings store(file, QSettings::IniFormat);
        EXPECT_EQ(mayWriteStore(store), c.mayWrite);
        tooltest::run("chattr", {"-ia", file});
        tooltest::run("chattr", {"-a", folder});
        ASSERT_TRUE(QDir(folder).removeRecursively());
    }
}

}  // namespace
