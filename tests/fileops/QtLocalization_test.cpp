#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>

#include "compat/macos/CFStringCStringCompat.h"
#include "fileops/QtLocalization.h"

namespace {

const char kDisambiguation[] =
    "The translation string should be the name of the language in the target language, for example "
    "'Deutsch' if we are translating to German";

// Writes a translation source naming the language and compiles it with Qt's release tool.
void writeTranslation(const QString& path, const QString& languageName)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString source = path + ".ts";
    QFile ts(source);
    ASSERT_TRUE(ts.open(QIODevice::WriteOnly));
    ts.write(QString("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\">\n"
                     "<context><name>LangSupport</name><message><source>language</source>"
                     "<comment>%1</comment><translation>%2</translation></message></context></TS>\n")
                 .arg(QString(kDisambiguation).toHtmlEscaped(), languageName.toHtmlEscaped())
                 .toUtf8());
    ts.close();
    ASSERT_EQ(QProcess::execute(BRIVEL_LRELEASE, {"-silent", source, "-qm", path}), 0);
    QFile::remove(source);
}

// A translations folder:
//   aaXX  own file "Deutsch" (listed before deDE)   deDE  own file "Deutsch"
//   frFR  own file, French name                      noNO  "Strings" without translation files
//   xxYY  only "Common_extra.qm" naming "Xish"       zzZZ  no "Strings" folder
//   a plain file "README"
class QtLocalizationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        const QString folder = root->path() + "/Translations";
        writeTranslation(folder + "/aaXX/Strings/Common_aaXX.qm", "Deutsch");
        writeTranslation(folder + "/deDE/Strings/Common_deDE.qm", "Deutsch");
        writeTranslation(folder + "/frFR/Strings/Common_frFR.qm", QString::fromUtf8("Fran\xC3\xA7"
                                                                                    "ais"));
        QDir().mkpath(folder + "/noNO/Strings");
        writeTranslation(folder + "/xxYY/Strings/Common_extra.qm", "Xish");
        QDir().mkpath(folder + "/zzZZ/Other");
        QFile readme(folder + "/README");
        readme.open(QIODevice::WriteOnly);
    }
    static void TearDownTestSuite() { delete root; }

    static QString folder() { return root->path() + "/Translations"; }
    static QString setUp(const QString& code, const QString& explicitFolder, const QString& given = "English")
    {
        QString name;
        setupLanguageFolders("Brivel", "", given, false, code, name, explicitFolder);
        return name;
    }

    static QTemporaryDir* root;
};
QTemporaryDir* QtLocalizationTest::root = nullptr;

TEST_F(QtLocalizationTest, InstalledLanguagesAndTheirNames)
{
    EXPECT_EQ(setUp("", folder()), QString("English"));
    EXPECT_EQ(translationsFolder.absolutePath(), QDir(folder()).absolutePath());
    QStringList codes = installedLanguageCodes();
    codes.sort();
    EXPECT_EQ(codes, QStringList({"aaXX", "deDE", "frFR", "noNO", "xxYY"}));

    struct Case {
        const char* code;
        QString name;
    } cases[] = {
        {"deDE", "Deutsch"},
        {"frFR", QString::fromUtf8("Fran\xC3\xA7"
                                   "ais")},
        {"noNO", "English"},  // no translation file
        {"xxYY", "Xish"},     // any "Common*.qm" names the language
        {"zzZZ", "English"},  // not installed
        {"enUS", "English"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(languageNameForCode(c.code), c.name) << c.code;
        EXPECT_EQ(setUp(c.code, folder()), codes.contains(c.code) ? c.name : QString("English")) << c.code;
        // A code that is not installed leaves the language name given as it is.
        EXPECT_EQ(setUp(c.code, folder(), "Klingon"), codes.contains(c.code) ? c.name : QString("Klingon")) << c.code;
    }
    EXPECT_EQ(setUp("dede", folder()), QString("English")) << "codes compare case-sensitively";
}

TEST_F(QtLocalizationTest, CodesForNames)
{
    setUp("", folder());
    struct Case {
        QString name;
        const char* code;
    } cases[] = {
        {"Deutsch", "aaXX"},  // first of two by name
        {QString::fromUtf8("Fran\xC3\xA7"
                           "ais"),
         "frFR"},
        {"Xish", "enUS"},     // only a language's own file counts
        {"deutsch", "enUS"},  // names compare case-sensitively
        {"Klingon", "enUS"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(languageCodeForName(c.name), QString(c.code)) << c.name.toStdString();
    EXPECT_EQ(stringsFolder("deDE").absolutePath(), QDir(folder()).absolutePath() + "/deDE/Strings");
    EXPECT_EQ(stringsFolder("qqQQ").absolutePath(), QDir(folder()).absolutePath() + "/qqQQ/Strings");
}

TEST_F(QtLocalizationTest, MissingTranslationsFolderGivesDefaults)
{
    EXPECT_EQ(setUp("deDE", root->path() + "/missing"), QString("English"));
    EXPECT_TRUE(installedLanguageCodes().isEmpty());
    EXPECT_EQ(languageCodeForName("Deutsch"), QString("enUS"));
    EXPECT_EQ(languageNameForCode("deDE"), QString("English"));
}

TEST_F(QtLocalizationTest, ApplicationSupportFoldersFollowTheDataSettings)
{
    const QString user = root->path() + "/data-home";
    const QString local = root->path() + "/data-dir";
    QDir().mkpath(user);
    QDir().mkpath(local);
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME"), oldDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", user.toUtf8());
    qputenv("XDG_DATA_DIRS", ("relative:" + local + ":/usr/share").toUtf8());
    EXPECT_EQ(userApplicationSupportFolder(), user);
    EXPECT_EQ(localApplicationSupportFolder(), local);

    // Without an explicit folder the translations come from the machine's folder.
    setUp("", "");
    EXPECT_EQ(translationsFolder.absolutePath(), local + "/Talmero/Brivel");
    qputenv("XDG_DATA_HOME", oldHome);
    qputenv("XDG_DATA_DIRS", oldDirs);
}

TEST_F(QtLocalizationTest, SanitizedNamesReplaceControlCharactersOnly)
{
    struct Case {
        QString name;
        QString expected;
    } cases[] = {
        {"a\tb\nc\x7f"
         "d",
         "a_b_c_d"},
        {QString("x") + QChar(0) + QChar(0x1F) + QChar(0xFFFD) + QChar(0xFFFC), "x____"},
        // Names keep their form: precomposed and decomposed accents, ":" and emoji stay as they are.
        {QString::fromUtf8("caf\xC3\xA9 cafe\xCC\x81:\xF0\x9F\x98\x80"),
         QString::fromUtf8("caf\xC3\xA9 cafe\xCC\x81:\xF0\x9F\x98\x80")},
        {" ~#%&*{}\\<>?/+|\"", " ~#%&*{}\\<>?/+|\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sanitizeFileName(c.name), c.expected);
        EXPECT_EQ(toSanitizedUtf8(c.name), c.expected.toUtf8());
        CFStringRef string = toSanitizedCFString(c.name);
        EXPECT_EQ(fromCFString(string), c.expected.left(c.expected.indexOf(QChar(0)) < 0 ? -1 : 0));
        CFRelease(string);
    }
}

TEST_F(QtLocalizationTest, PlatformStringsRoundTripAndEndAtU0000)
{
    const QString texts[] = {"", "plain", QString::fromUtf8("\xF0\x9F\x98\x80 caf\xC3\xA9 cafe\xCC\x81")};
    for (const QString& text : texts) {
        CFStringRef string = toCFString(text);
        ASSERT_NE(string, nullptr);
        EXPECT_EQ(CFStringGetLength(string), text.size());
        EXPECT_EQ(fromCFString(string), text);
        CFRelease(string);
    }
    CFStringRef cut = toCFString(QString("ab") + QChar(0) + "cd");
    EXPECT_EQ(fromCFString(cut), QString("ab"));
    CFRelease(cut);
    EXPECT_TRUE(fromCFString(nullptr).isEmpty());

    // The copy into a buffer fails rather than cutting the text short.
    CFStringRef string = toCFString("abc");
    char small[6];
    EXPECT_FALSE(CFStringGetCString(string, small, sizeof small, kCFStringEncodingUnicode));
    char fits[8];
    EXPECT_TRUE(CFStringGetCString(string, fits, sizeof fits, kCFStringEncodingUnicode));
    EXPECT_TRUE(CFStringGetCString(string, small, 4, kCFStringEncodingUTF8));
    EXPECT_STREQ(small, "abc");
    EXPECT_FALSE(CFStringGetCString(string, small, 3, kCFStringEncodingUTF8));
    CFRelease(string);
}

}  // namespace
