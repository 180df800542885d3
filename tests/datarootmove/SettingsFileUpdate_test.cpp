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
        // Many small writes: the disk is not waited for.
        ZvCore::BaseFileHandler::instance()->setSyncEachWrite(false);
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
         {"/new/root<!--note-->\n"}},
        // The value is rewritten where it stands, beside a child element on either side.
        {"text then a child element",
         settings("<Group>" + preference(kKey, "/old/root<Alt>a note</Alt>") + "</Group>"),
         SettingsUpdateResult::Ok,
         {"/new/root<Alt>a note</Alt>"}},
        {"a child element then text",
         settings("<Group>" + preference(kKey, "<Alt>a note</Alt>/old/root") + "</Group>"),
         SettingsUpdateResult::Ok,
         {"<Alt>a note</Alt>/new/root"}},
        {"two runs of text",
         settings("<Group>" + preference(kKey, "/old/root<Alt/>/old/x<Alt/>") + "</Group>"),
         SettingsUpdateResult::Ok,
         {"/new/root<Alt/><Alt/>"}},
        {"no value beside a child element",
         settings("<Group>" + preference(kKey, "<Alt/>") + "</Group>"),
         SettingsUpdateResult::Ok,
         {"<Alt/>/new/root"}},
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
        // Shift_JIS is written anew as a whole; a value written as CDATA stays CDATA there too.
        {"cdata, written anew",
         "<?xml version='1.0' encoding='Shift_JIS'?>\n<Settings><Group>" + preference(kKey, "<![CDATA[/old]]>") +
             "</Group></Settings>\n",
         SettingsUpdateResult::Ok,
         {"<![CDATA[/new/root]]>"}},
        // There the value is rewritten where it stands too, in its own form, and the section of
        // white space before a child element stays.
        {"a blank section before a child element, written anew",
         "<?xml version='1.0' encoding='Shift_JIS'?>\n<Settings><Group>" + preference(kKey, "<![CDATA[ ]]><Alt/>/old") +
             "</Group></Settings>\n",
         SettingsUpdateResult::Ok,
         {"<![CDATA[ ]]><Alt/>/new/root"}},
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
        EXPECT_EQ(updateSettingsFile(path, "/old", "/new/root"), c.result) << c.name;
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

    ASSERT_EQ(updateSettingsFile(path, "/old", "/new/root"), SettingsUpdateResult::Ok);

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
// byte-order mark and the byte order stay byte for byte, also where a prefix is never declared.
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
        {"UTF-16BE", nullptr, "\xFE\xFF"},
        {"UTF-16LE", nullptr, ""},
        {"ISO-8859-1", "ISO-8859-1", ""},
    };
    struct Case {
        const char* before;  // the data-root preference
        const char* after;
        const char* newRoot;
    };
    const Case cases[] = {
        {"<UserPreference QSettingsKey=\"%1\"  type='s'>/old/root</UserPreference>",
         "<UserPreference QSettingsKey=\"%1\"  type='s'>/new/root</UserPreference>", "/new/root"},
        // A value written as CDATA stays CDATA, split where the new root needs it.
        {"<UserPreference QSettingsKey='%1'><![CDATA[/old]]>\n\t<!-- c -->\n\t</UserPreference>",
         "<UserPreference QSettingsKey='%1'><![CDATA[/a&b<c\xc3\xa4]]><!-- c -->\n\t</UserPreference>",
         "/a&b<c\xc3\xa4"},
        // The value takes its place beside a child element, laid out or not; without one, the new
        // root ends the content and the white space around the child goes.
        {"<UserPreference QSettingsKey='%1'>/old<Alt>a note</Alt></UserPreference>",
         "<UserPreference QSettingsKey='%1'>/new/root<Alt>a note</Alt></UserPreference>", "/new/root"},
        {"<UserPreference QSettingsKey='%1'>\n\t<Alt>a note</Alt>\n\t/old\n</UserPreference>",
         "<UserPreference QSettingsKey='%1'>\n\t<Alt>a note</Alt>/new/root</UserPreference>", "/new/root"},
        {"<UserPreference QSettingsKey='%1'>\n\t<Alt>a note</Alt>\n</UserPreference>",
         "<UserPreference QSettingsKey='%1'><Alt>a note</Alt>/new/root</UserPreference>", "/new/root"},
        {"<UserPreference QSettingsKey='%1'><![CDATA[/old]]></UserPreference>",
         "<UserPreference QSettingsKey='%1'><![CDATA[/a]]]]><![CDATA[>b]]></UserPreference>", "/a]]>b"},
        // A carriage return would stand alone between two sections, where the settings' reader drops it.
        {"<UserPreference QSettingsKey='%1'><![CDATA[/old]]></UserPreference>",
         "<UserPreference QSettingsKey='%1'>/a&#13;b</UserPreference>", "/a\rb"},
        {"<UserPreference QSettingsKey='%1'>/old<![CDATA[/root]]></UserPreference>",
         "<UserPreference QSettingsKey='%1'>/a&amp;b&lt;c</UserPreference>", "/a&b<c"},
        {"<UserPreference QSettingsKey='%1' />", "<UserPreference QSettingsKey='%1' >/new/root</UserPreference>",
         "/new/root"},
        {"<UserPreference QSettingsKey='%1'></UserPreference>",
         "<UserPreference QSettingsKey='%1'>/new/root</UserPreference>", "/new/root"},
    };
    // With a prefix nobody declared, which is well-formed XML all the same.
    const QString layout =
        QString::fromUtf8("%2"
                          "<Settings  version = \"2\" x:note='1'>\n"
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
                SCOPED_TRACE(std::string(encoding.codec) + (encoding.mark.isEmpty() ? "" : " with mark") +
                             (encoding.declared ? "" : " undeclared") + ", " + c.before +
                             (lineEnd[1] ? ", CR LF" : ""));
                auto file = [&](const char* preference) {
                    const QString declaration =
                        encoding.declared
                            ? QStringLiteral("<?xml version='1.0' encoding=\"%1\"?>\n").arg(encoding.declared)
                            : QString();
                    QString text = layout.arg(QString::fromLatin1(kKey), declaration,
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
                ASSERT_EQ(updateSettingsFile(path, "/old", QString::fromUtf8(c.newRoot)), SettingsUpdateResult::Ok);
                QFile in(path);
                ASSERT_TRUE(in.open(QIODevice::ReadOnly));
                EXPECT_EQ(in.readAll(), file(c.after));
            }
        }
    }
}

// References the reader cannot resolve (named only in an external document type) and internal ones
// are kept byte for byte wherever they stand outside the preference, whose value is replaced as a
// whole; a file that cannot take the new root stays as it was, and the refusal says why, before the
// move as after it.
TEST_F(SettingsFile, ReferencesAreKeptOrTheRefusalSaysWhy)
{
    struct Case {
        const char* name;
        const char* encoding;  // declared
        QByteArray group;      // "{{V}}" stands for the value
        QByteArray before;
        SettingsUpdateResult result;
        QByteArray after;  // empty: the file stays
        QString why;       // after "Failed to save settings file '...'"
    };
    const QByteArray group = "<Group>" + preference(kKey, "{{V}}") + "</Group>";
    const Case cases[] = {
        {"in the value", "UTF-8", group, "/old/&ext;/x", SettingsUpdateResult::Ok, "/new/root", ""},
        {"in the value, a name XML forbids", "UTF-8", group, "/old/&e\x01x;", SettingsUpdateResult::CannotParse, "",
         ""},
        {"in attributes", "UTF-8", "<Group a='&ext;' b='/old/&ext;'>" + preference(kKey, "{{V}}") + "</Group>", "/old",
         SettingsUpdateResult::Ok, "/new/root", ""},
        {"in the text of other elements", "UTF-8",
         "<Group>" + preference("Logging/TextLogsFolder", "/old/Logs/&ext;") + preference(kKey, "{{V}}") +
             "<Other>see &ext; here &int;</Other></Group>",
         "/old", SettingsUpdateResult::Ok, "/new/root", ""},
        // Shift_JIS is written anew as a whole, which would lose the document type.
        {"in a file only the tree can write", "Shift_JIS", group, "/old", SettingsUpdateResult::CannotSave, "",
         ": it can only be rewritten as a whole, which would lose its document type"},
    };
    const QString path = folder.filePath("settingsNew.xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = [&](const QByteArray& value) {
            return "<?xml version='1.0' encoding='" + QByteArray(c.encoding) +
                   "'?>\n<!DOCTYPE Settings SYSTEM 'settings.dtd' [<!ENTITY int 'i'>]>\n<Settings>" +
                   QByteArray(c.group).replace("{{V}}", value) + "</Settings>\n";
        };
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(file(c.before));
        }
        ZvCore::SaveFailure checked;
        EXPECT_EQ(checkSettingsFile(path, "/old", "/new/root", &checked), c.result) << "found before the move begins";
        ZvCore::SaveFailure why;
        EXPECT_EQ(updateSettingsFile(path, "/old", "/new/root", &why), c.result);
        if (c.result == SettingsUpdateResult::CannotSave) {
            const QString refusal = "Failed to save settings file '" + path + "'" + c.why;
            EXPECT_EQ(settingsFileRefusal(c.result, path, checked).toStdString(), refusal.toStdString());
            EXPECT_EQ(settingsFileRefusal(c.result, path, why).toStdString(), refusal.toStdString());
        }
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), file(c.after.isEmpty() ? c.before : c.after));
    }
}

// The check before the move tries the new root the user chose: what the file cannot hold is
// found there, with the character and the encoding at fault, and the file stays as it was.
TEST_F(SettingsFile, TheTrialWithTheChosenRootFindsWhatTheFileCannotHold)
{
    using Kind = ZvCore::SaveFailure::Kind;
    struct Case {
        const char* encoding;
        QString newRoot;
        Kind failure;
        const char* why;  // the refusal after "Failed to save settings file '...': "
    };
    const QString astral = QString::fromUtf8("/data/\xf0\x9f\x98\x80");
    const Case cases[] = {
        {"ISO-8859-1", astral, Kind::EncodingCannotHold,
         "its encoding ISO-8859-1 cannot hold U+1F600 of the new application data root"},
        {"Shift_JIS", astral, Kind::EncodingCannotHold,
         "its encoding Shift_JIS cannot hold U+1F600 of the new application data root"},
        // What the encoding cannot hold below U+10000 it holds as a reference.
        {"ISO-8859-1", QString::fromUtf8("/data/\xe2\x82\xac"), Kind::None, ""},
        {"Shift_JIS", QString::fromUtf8("/data/\xc3\xa9"), Kind::None, ""},
        {"UTF-8", astral, Kind::None, ""},
        {"UTF-8", "/data/\x01", Kind::NotXmlCharacter,
         "the new application data root holds U+0001, which no XML document can hold"},
        {"ISO-8859-1", QStringLiteral("/data/") + QChar(0xFFFE), Kind::NotXmlCharacter,
         "the new application data root holds U+FFFE, which no XML document can hold"},
    };
    const QString path = folder.filePath("settingsNew.xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + ", " + c.newRoot.toStdString());
        const QByteArray before = "<?xml version='1.0' encoding='" + QByteArray(c.encoding) + "'?>\n<Settings><Group>" +
                                  preference(kKey, "/old") + "</Group></Settings>\n";
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(before);
        }
        ZvCore::SaveFailure why;
        const SettingsUpdateResult expected =
            c.failure == Kind::None ? SettingsUpdateResult::Ok : SettingsUpdateResult::CannotSave;
        ASSERT_EQ(checkSettingsFile(path, "/old", c.newRoot, &why), expected);
        EXPECT_EQ(why.kind, c.failure);
        if (c.failure != Kind::None) {
            EXPECT_EQ(settingsFileRefusal(SettingsUpdateResult::CannotSave, path, why).toStdString(),
                      ("Failed to save settings file '" + path + "': " + c.why).toStdString());
        }
        // The move itself finds the same.
        EXPECT_EQ(updateSettingsFile(path, "/old", c.newRoot), expected);
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        if (c.failure != Kind::None)
            EXPECT_EQ(in.readAll(), before);
        else
            EXPECT_EQ(preferenceContents(in.readAll()), QStringList{c.newRoot});
    }
}

}  // namespace
