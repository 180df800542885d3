// Tests the checks the tool makes before its dialog opens, without the program: the settings
// folder the store names and the data root it lies in. The dialog's own checks are tested through
// the dialog, and each check's refusal through the program once.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ToolTestSupport.h"
#include "compat/kernlib/InstancesFactory.h"
#include "datarootmove/MoveChecks.h"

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

}  // namespace
