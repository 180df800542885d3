// Tests the tool's translation loading from the bundle's translations folder, and that its
// translation file holds every text of its sources.
// The base library's hash table names a variable "slots", which Qt defines as a keyword: its
// header comes before any of Qt's.
#include "base/messages/GStringTables.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QMap>
#include <QPair>
#include <QProcess>
#include <QTemporaryDir>

#include "ToolTestSupport.h"
#include "tests/support/LibraryTest.h"
#include "fileops/QtConverters.h"
#include "datarootmove/Translations.h"

namespace {

class TranslationLoading : public test_support::LibraryTest {
protected:
    void SetUp() override { tooltest::application(); }
    void TearDown() override { unloadTranslations(); }

    static QString shown(const char* context, const char* source, const char* disambiguation = nullptr)
    {
        return QCoreApplication::translate(context, source, disambiguation);
    }
};

const char kLanguageNote[] = "The translation string should be the name of the language in the target language, for "
                             "example 'Deutsch' if we are translating to German";

TEST_F(TranslationLoading, InstallsTheToolsAndQtsFilesOfTheLanguageOnly)
{
    QString inEffect;
    loadTranslations("Brivel", "", "Deutsch", {"DataRootMove*.qm"}, false, "", inEffect, BRIVEL_BUNDLE_TRANSLATIONS);
    EXPECT_EQ(inEffect, "Deutsch");
    EXPECT_EQ(shown("QObject", "Failed to copy data root"), "Der Datenordner konnte nicht kopiert werden");
    EXPECT_EQ(shown("QPlatformTheme", "Cancel"), "Abbrechen");
    // The language's own file names the language and is no translation of the tool.
    EXPECT_EQ(shown("LangSupport", "language", kLanguageNote), "language");

    unloadTranslations();
    EXPECT_EQ(shown("QObject", "Failed to copy data root"), "Failed to copy data root");
    unloadTranslations();
    EXPECT_EQ(shown("QPlatformTheme", "Cancel"), "Cancel");
}

TEST_F(TranslationLoading, EnglishWithoutTranslationsInstallsNothing)
{
    QTemporaryDir empty;
    QString inEffect;
    loadTranslations("Brivel", "", "English", {"DataRootMove*.qm"}, false, "", inEffect, empty.path() + "/missing");
    EXPECT_EQ(inEffect, "English");
    EXPECT_EQ(shown("QObject", "Failed to copy data root"), "Failed to copy data root");
    EXPECT_EQ(toQString(GGetLanguage()), "enUS");
}

// Every text of the tool's sources, as lupdate finds them, with its context.
QMap<QPair<QString, QString>, QDomElement> messagesOf(const QDomDocument& ts)
{
    QMap<QPair<QString, QString>, QDomElement> messages;
    const QDomNodeList contexts = ts.elementsByTagName("context");
    for (int i = 0; i < contexts.size(); ++i) {
        const QDomElement context = contexts.at(i).toElement();
        const QString name = context.firstChildElement("name").text();
        for (QDomElement message = context.firstChildElement("message"); !message.isNull();
             message = message.nextSiblingElement("message"))
            messages.insert({name, message.firstChildElement("source").text()}, message);
    }
    return messages;
}

QDomDocument readTs(const QString& path)
{
    QFile file(path);
    QDomDocument document;
    EXPECT_TRUE(file.open(QIODevice::ReadOnly) && document.setContent(&file)) << path.toStdString();
    return document;
}

TEST(ToolTexts, LupdateFindsEveryTextAndEachHasItsGermanTranslation)
{
    QTemporaryDir scratch;
    const QString found = scratch.filePath("found.ts");
    ASSERT_EQ(QProcess::execute(BRIVEL_LUPDATE, {"-silent", BRIVEL_SOURCE_PATH "/datarootmove", "-ts", found}), 0);
    const auto inSources = messagesOf(readTs(found));
    const auto translated = messagesOf(readTs(BRIVEL_SOURCE_PATH "/datarootmove/translations/DataRootMove_deDE.ts"));
    EXPECT_GT(inSources.size(), 50);
    for (auto it = inSources.constBegin(); it != inSources.constEnd(); ++it) {
        const std::string text = (it.key().first + ": " + it.key().second).toStdString();
        ASSERT_TRUE(translated.contains(it.key())) << "not in the translation file: " << text;
        const QDomElement translation = translated[it.key()].firstChildElement("translation");
        EXPECT_FALSE(translation.text().isEmpty()) << text;
        EXPECT_FALSE(translation.hasAttribute("type")) << text << " is " << translation.attribute("type").toStdString();
    }
    // And nothing in the file that the sources no longer show.
    for (auto it = translated.constBegin(); it != translated.constEnd(); ++it)
        EXPECT_TRUE(inSources.contains(it.key())) << (it.key().first + ": " + it.key().second).toStdString();
}

}  // namespace
