// Tests writing the new data root into the server's settings file.
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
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

// The file changes only in the preference's markup: declaration, quoting, layout, line ends, the
// byte-order mark and the byte order stay byte for byte.
TEST_F(SettingsFile, ChangesNothingButThePreferenceMarkupInEveryEncoding)
{
    struct Encoding {
        const char* codec;
        const char* declared;
        QByteArray mark;
    };
    const Encoding encodings[] = {
        {"UTF-8", "UTF-8", ""},
        {"UTF-8", "utf-8", "\xEF\xBB\xBF"},
        {"UTF-16LE", "UTF-16", "\xFF\xFE"},
        {"UTF-16BE", "UTF-16", "\xFE\xFF"},
    };
    struct Case {
        const char* before;  // the data-root preference
        const char* after;
        const char* newRoot;
    };
    const Case cases[] = {
        {"<UserPreference QSettingsKey=\"%1\"  type='s'>/old/root</UserPreference>",
         "<UserPreference QSettingsKey=\"%1\"  type='s'>/new/root</UserPreference>", "/new/root"},
        {"<UserPreference QSettingsKey='%1'><![CDATA[/old]]>\n\t<!-- c -->\n\t</UserPreference>",
         "<UserPreference QSettingsKey='%1'><!-- c -->/a&amp;b&lt;c\xc3\xa4</UserPreference>", "/a&b<c\xc3\xa4"},
        {"<UserPreference QSettingsKey='%1' />", "<UserPreference QSettingsKey='%1' >/new/root</UserPreference>",
         "/new/root"},
        {"<UserPreference QSettingsKey='%1'></UserPreference>",
         "<UserPreference QSettingsKey='%1'>/new/root</UserPreference>", "/new/root"},
    };
    const QString layout =
        QString::fromUtf8("<?xml version='1.0' encoding=\"%2\"?>\n"
                          "<Settings  version = \"2\">\n"
                          "    <!-- /old/root \xc3\xbc -->\n"
                          "    <Group name='Paths'>\n"
                          "        <UserPreference QSettingsKey='Other/Key'>/old/root/keep</UserPreference>\n"
                          "        %3\n"
                          "        <UserPreference QSettingsKey='%1'>/second</UserPreference>\n"
                          "    </Group>\n"
                          "</Settings>\n");
    const QString path = folder.filePath("settingsNew.xml");
    for (const Encoding& encoding : encodings) {
        for (const Case& c : cases) {
            for (const char* lineEnd : {"\n", "\r\n"}) {
                SCOPED_TRACE(std::string(encoding.codec) + (encoding.mark.isEmpty() ? "" : " with mark") + ", " +
                             c.before + (lineEnd[1] ? ", CR LF" : ""));
                auto file = [&](const char* preference) {
                    QString text = layout.arg(QString::fromLatin1(kKey), QString::fromLatin1(encoding.declared),
                                              QString::fromUtf8(preference).arg(QString::fromLatin1(kKey)));
                    text.replace("\n", lineEnd);
                    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
                    return encoding.mark +
                           QTextCodec::codecForName(encoding.codec)->fromUnicode(text.constData(), text.size(), &state);
                };
                {
                    QFile out(path);
                    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
                    out.write(file(c.before));
                }
                ASSERT_EQ(updateSettingsFile(path, QString::fromUtf8(c.newRoot)), SettingsUpdateResult::Ok);
                QFile in(path);
                ASSERT_TRUE(in.open(QIODevice::ReadOnly));
                EXPECT_EQ(in.readAll(), file(c.after));
            }
        }
    }
}

// A value holding a reference the reader cannot resolve is never written as text: the file fails
// to save and stays as it was, and the check before the move says so; such a reference elsewhere
// is kept byte for byte.
TEST_F(SettingsFile, UnresolvedReferencesAreKeptOrTheFileStays)
{
    struct Case {
        QByteArray group;  // "{{V}}" stands for the value
        QByteArray before;
        SettingsUpdateResult result;
        QByteArray after;  // empty: the file stays
    };
    const QByteArray group = "<Group>" + preference(kKey, "{{V}}") + "</Group>";
    const Case cases[] = {
        {group, "/old/&ext;/x", SettingsUpdateResult::CannotSave, ""},
        {group, "/old/&e\x01x;", SettingsUpdateResult::CannotParse, ""},
        {"<Group a='&ext;' b='/old/&ext;'>" + preference(kKey, "{{V}}") + "</Group>", "/old", SettingsUpdateResult::Ok,
         "/new/root"},
    };
    const QString path = folder.filePath("settingsNew.xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group.constData());
        auto file = [&](const QByteArray& value) {
            return "<?xml version='1.0'?>\n<!DOCTYPE Settings SYSTEM 'settings.dtd'>\n<Settings>" +
                   QByteArray(c.group).replace("{{V}}", value) + "</Settings>\n";
        };
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(file(c.before));
        }
        EXPECT_EQ(checkSettingsFile(path), c.result) << "found before the move begins";
        EXPECT_EQ(updateSettingsFile(path, "/new/root"), c.result);
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), file(c.after.isEmpty() ? c.before : c.after));
    }
}

}  // namespace
