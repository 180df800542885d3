// Tests writing the new data root into the server's settings file.
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include "compat/kernlib/BaseFileHandler.h"
#include "compat/kernlib/InstancesFactory.h"
#include "datarootmove/SettingsFileUpdate.h"

namespace {

QByteArray settings(const QByteArray& groups)
{
    return "<?xml version='1.0' encoding='UTF-8'?>\n<Settings>" + groups + "</Settings>\n";
}

QByteArray preference(const QByteArray& key, const QByteArray& contents)
{
    return "<UserPreference QSettingsKey='" + key + "'>" + contents + "</UserPreference>";
}

const QByteArray kKey = "ApplicationData/ApplicationDataRoot";

// The inner XML of every user preference of the file, in document order.
QStringList preferenceContents(const QByteArray& file)
{
    QDomDocument document;
    if (!document.setContent(file, true))
        return {"<not xml>"};
    QStringList contents;
    const QDomNodeList preferences = document.elementsByTagName("UserPreference");
    for (int i = 0; i < preferences.count(); ++i) {
        QString inner;
        for (QDomNode child = preferences.at(i).firstChild(); !child.isNull(); child = child.nextSibling()) {
            QString text;
            QTextStream stream(&text);
            child.save(stream, -1);
            inner += text;
        }
        contents << inner;
    }
    return contents;
}

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ZvCore::SimpleInstancesFactory::initialize();
    }
    void TearDown() override { ZvCore::BaseFileHandler::setInstance(nullptr); }

    QTemporaryDir folder;
};

TEST_F(SettingsFile, RewritesOnlyTheFirstDataRootPreferenceAndAllOfItsText)
{
    struct Case {
        const char* name;
        QByteArray before;  // null: no file
        SettingsUpdateResult result;
        QStringList after;  // preference contents after a successful update
    };
    const Case cases[] = {
        {"plain",
         settings("<Group>" + preference(kKey, "/old/root") + "</Group>"),
         SettingsUpdateResult::Ok,
         {"/new/root"}},
        {"empty value",
         settings("<Group>" + preference(kKey, "") + "</Group>"),
         SettingsUpdateResult::Ok,
         {"/new/root"}},
        {"text then comment",
         settings("<Group>" + preference(kKey, "/old/root<!--note-->") + "</Group>"),
         SettingsUpdateResult::Ok,
         {"<!--note-->/new/root"}},
        {"comment then text",
         settings("<Group>" + preference(kKey, "<!--note-->/old/root") + "</Group>"),
         SettingsUpdateResult::Ok,
         {"<!--note-->/new/root"}},
        {"split text and cdata",
         settings("<Group>" + preference(kKey, "/old<![CDATA[/root]]>") + "</Group>"),
         SettingsUpdateResult::Ok,
         {"/new/root"}},
        {"second group, two matches",
         settings("<Group>" + preference("Other/Key", "/keep") + "</Group><Group>" + preference(kKey, "/old/root") +
                  preference(kKey, "/second") + "</Group><Group>" + preference(kKey, "/third") + "</Group>"),
         SettingsUpdateResult::Ok,
         {"/keep", "/new/root", "/second", "/third"}},
        {"other element names skipped",
         settings("<Other>" + preference(kKey, "/x") + "</Other><Group><Pref QSettingsKey='" + kKey + "'/>" +
                  preference(kKey, "/old") + "</Group>"),
         SettingsUpdateResult::Ok,
         {"/x", "/new/root"}},
        {"key differs in case",
         settings("<Group>" + preference("applicationdata/applicationdataroot", "/old") + "</Group>"),
         SettingsUpdateResult::NoDataRootPreference,
         {}},
        {"preference outside a group",
         settings(preference(kKey, "/old")),
         SettingsUpdateResult::NoDataRootPreference,
         {}},
        {"not xml", "<Settings><Group>", SettingsUpdateResult::CannotParse, {}},
        {"empty file", "", SettingsUpdateResult::CannotParse, {}},
        {"missing file", QByteArray(), SettingsUpdateResult::CannotRead, {}},
    };
    for (const Case& c : cases) {
        const QString path = folder.filePath("settingsNew.xml");
        QFile::remove(path);
        if (!c.before.isNull()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.before);
        }
        EXPECT_EQ(updateSettingsFile(path, "/new/root"), c.result) << c.name;
        QFile file(path);
        const QByteArray after = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        if (c.result == SettingsUpdateResult::Ok)
            EXPECT_EQ(preferenceContents(after), c.after) << c.name;
        else
            EXPECT_EQ(after, c.before) << c.name << ": a refused update leaves the file as it was";
    }
}

TEST_F(SettingsFile, KeepsTheRestOfTheDocument)
{
    const QString path = folder.filePath("settingsNew.xml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(settings("<Group name='g' a='1'>" + preference(kKey, "/old") +
                        "<UserPreference QSettingsKey='X' v='ü'>y</UserPreference></Group><Tail/>"));
    file.close();

    ASSERT_EQ(updateSettingsFile(path, "/new/root"), SettingsUpdateResult::Ok);

    QDomDocument document;
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(document.setContent(file.readAll(), true));
    const QDomElement group = document.documentElement().firstChildElement("Group");
    EXPECT_EQ(group.attribute("name"), "g");
    EXPECT_EQ(group.attribute("a"), "1");
    const QDomElement other = group.firstChildElement("UserPreference").nextSiblingElement("UserPreference");
    EXPECT_EQ(other.attribute("v"), QString::fromUtf8("ü"));
    EXPECT_EQ(other.text(), "y");
    EXPECT_FALSE(document.documentElement().firstChildElement("Tail").isNull());
}

}  // namespace
