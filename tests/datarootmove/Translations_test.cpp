// Tests the tool's translation loading from the bundle's translations folder.
// The base library's hash table names a variable "slots", which Qt defines as a keyword: its
// header comes before any of Qt's.
#include "base/messages/GStringTables.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "tests/support/LibraryTest.h"
#include "fileops/QtConverters.h"
#include "datarootmove/Translations.h"

namespace {

class TranslationLoading : public test_support::LibraryTest {
protected:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "translations-test";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
    }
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

}  // namespace
