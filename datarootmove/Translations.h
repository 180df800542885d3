#pragma once

#include <QString>
#include <QStringList>

// Installs the tool's and Qt's translations of the chosen interface language, loads the base
// library's string tables of that language and makes it the library's current language.
void loadTranslations(const QString& productFolderName, const QString& subFolderName, const QString& languageName,
                      const QStringList& filePatterns, bool useApplicationFolder, const QString& languageCode,
                      QString& outLanguageName, const QString& explicitTranslationsFolder);
// Removes and deletes every translator loadTranslations installed.
void unloadTranslations();
