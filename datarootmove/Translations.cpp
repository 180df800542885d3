// Implements the tool's translation loading over the localisation utilities: Qt's and the tool's
// translation files of the language's strings folder, then the base library's string tables.
// The base library's hash table names a variable "slots", which Qt defines as a keyword: its
// header comes before any of Qt's.
#include "base/messages/GStringTables.h"

#include "Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QTranslator>

#include "base/messages/GLoadStringTables.h"
#include "fileops/QtConverters.h"
#include "fileops/QtLocalization.h"

namespace {

const QString kQtTranslationPattern = QStringLiteral("qt_*.qm");
const char kStringTablePrefix[] = "HN";
constexpr int32_t kStringTableFirstId = 0;
constexpr int32_t kStringTableLastId = 4999;
constexpr int32_t kStringTableDigits = 4;

QList<QTranslator*> installedTranslators;

void installTranslationFiles(const QDir& folder, const QStringList& filePatterns)
{
    const QStringList patterns = QStringList(kQtTranslationPattern) + filePatterns;
    const QFileInfoList entries = folder.entryInfoList(patterns, QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        auto* translator = new QTranslator();
        if (translator->load(entry.absoluteFilePath()) && QCoreApplication::installTranslator(translator))
            installedTranslators.append(translator);
        else
            delete translator;
    }
}

}  // namespace

void loadTranslations(const QString& productFolderName, const QString& subFolderName, const QString& languageName,
                      const QStringList& filePatterns, bool useApplicationFolder, const QString& languageCode,
                      QString& outLanguageName, const QString& explicitTranslationsFolder)
{
    setupLanguageFolders(productFolderName, subFolderName, languageName, useApplicationFolder, languageCode,
                         outLanguageName, explicitTranslationsFolder);
    const QString code = languageCodeForName(outLanguageName);
    const QDir folder = stringsFolder(code);
    if (folder.exists())
        installTranslationFiles(folder, filePatterns);
    GStringTablesLoadInit();
    GLoadStringTables(toGPathName(folder.absolutePath(), false), GString(kStringTablePrefix), kStringTableFirstId,
                      kStringTableLastId, kStringTableDigits);
    GSetLanguage(toGString(code, true));
}

void unloadTranslations()
{
    GStringTablesLoadExit();
    while (!installedTranslators.isEmpty()) {
        QTranslator* translator = installedTranslators.takeFirst();
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}
